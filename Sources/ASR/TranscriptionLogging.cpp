#include "TranscriptionLogging.h"

Q_LOGGING_CATEGORY(lcTranscription, "com.kelvrin.app.transcription", QtInfoMsg)
