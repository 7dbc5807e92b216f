#pragma once

#include <QColor>
#include <QString>

// What the session badge shows.
enum class SessionStatus {
    idle,
    listening,
    transcribing,
    silent,
    thinking,
};

// Generating wins over every capture state; then capture, transcription and
// whether the transcript changed within the last 3 s.
SessionStatus sessionStatus(bool isGenerating, bool isCapturing, bool isTranscribing, bool isTranscriptActive);
// "Idle", "Listening", "Transcribing", "Silent" or "Thinking".
QString sessionStatusLabel(SessionStatus status);
// Gray, red, green, yellow or blue.
QColor sessionStatusColor(SessionStatus status);
// The badge's tooltip.
QString sessionStatusHelp(SessionStatus status, bool isCapturing);
