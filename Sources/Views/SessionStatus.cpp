#include "SessionStatus.h"

#include "PlatformColors.h"

SessionStatus sessionStatus(bool isGenerating, bool isCapturing, bool isTranscribing, bool isTranscriptActive)
{
    if (isGenerating)
        return SessionStatus::thinking;
    if (!isCapturing)
        return SessionStatus::idle;
    if (!isTranscribing)
        return SessionStatus::listening;
    return isTranscriptActive ? SessionStatus::transcribing : SessionStatus::silent;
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
    }
    return {};
}

QString sessionStatusHelp(SessionStatus status, bool isCapturing)
{
    QString text = status == SessionStatus::silent
        ? QStringLiteral("Transcription session is running but no audio is arriving \u2014 check the selected input "
                         "device.")
        : sessionStatusLabel(status);
    if (isCapturing)
        text += QStringLiteral(" \u2014 see Settings for what's recorded and how to manage saved history.");
    return text;
}
