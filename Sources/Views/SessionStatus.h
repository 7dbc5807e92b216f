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
    // Capturing, but the audio server went away: nothing is heard until it is back.
    audioServerLost,
};

// What the badge's word is decided from.
struct SessionSignals
{
    bool isGenerating = false;
    bool isCapturing = false;
    // Capture waits for the audio server to come back.
    bool isAwaitingAudioServer = false;
    bool isTranscribing = false;
    // The transcript changed within the last 3 s.
    bool isTranscriptActive = false;
    // A channel's level showed sound within the last 3 s (the waveform moved).
    bool isHearingSound = false;
};

// Generating wins over every capture state; then capture, the audio server,
// transcription, and whether words or at least sound came within the last
// 3 s: "Silent" only when neither did, as the flat waveform shows.
SessionStatus sessionStatus(const SessionSignals &inputs);
// "Idle", "Listening", "Transcribing", "Silent", "Thinking" or "Audio lost".
QString sessionStatusLabel(SessionStatus status);
// Gray, red, green, yellow, blue or orange.
QColor sessionStatusColor(SessionStatus status);
// The badge's tooltip.
QString sessionStatusHelp(SessionStatus status, bool isCapturing);
