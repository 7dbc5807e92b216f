#include "SessionStatus.h"

#include "AudioCaptureTexts.h"
#include "PlatformColors.h"

SessionStatus sessionStatus(const SessionSignals &inputs)
{
    if (inputs.isGenerating)
        return SessionStatus::thinking;
    if (!inputs.isCapturing)
        return SessionStatus::idle;
    if (inputs.isAwaitingAudioServer)
        return SessionStatus::audioServerLost;
    if (!inputs.isTranscribing)
        return SessionStatus::listening;
    // Sound without words yet (a long sentence, music) is still heard.
    return inputs.isTranscriptActive || inputs.isHearingSound ? SessionStatus::transcribing : SessionStatus::silent;
}

QString sessionStatusLabel(SessionStatus status)
{
    switch (status) {
    case SessionStatus::idle:
        return QStringLiteral("Idle");
    case SessionStatus::listening:
        return QStringLiteral("Listening");
    case SessionStatus::transcribing:
        return QStringLiteral("Transcribing");
    case SessionStatus::silent:
        return QStringLiteral("Silent");
    case SessionStatus::thinking:
        return QStringLiteral("Thinking");
    case SessionStatus::audioServerLost:
        return QStringLiteral("Audio lost");
    }
    return {};
}

QColor sessionStatusColor(SessionStatus status)
{
    switch (status) {
    case SessionStatus::idle:
        return PlatformColors::gray();
    case SessionStatus::listening:
        return PlatformColors::red();
    case SessionStatus::transcribing:
        return PlatformColors::green();
    case SessionStatus::silent:
        return PlatformColors::yellow();
    case SessionStatus::thinking:
        return PlatformColors::blue();
    case SessionStatus::audioServerLost:
        return PlatformColors::orange();
    }
    return {};
}

QString sessionStatusHelp(SessionStatus status, bool isCapturing)
{
    QString text;
    if (status == SessionStatus::silent) {
        text = QStringLiteral("Transcription session is running but no audio is arriving \u2014 check the selected "
                              "input device.");
    } else if (status == SessionStatus::audioServerLost) {
        text = AudioCaptureTexts::serverConnectionLost();
    } else {
        text = sessionStatusLabel(status);
    }
    if (isCapturing)
        text += QStringLiteral(" \u2014 see Settings for what's recorded and how to manage saved history.");
    return text;
}
