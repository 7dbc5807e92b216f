#pragma once

#include <QLoggingCategory>

// Log category of the transcription side ("transcription"). Transcript text is
// only ever written at debug level.
Q_DECLARE_LOGGING_CATEGORY(lcTranscription)
