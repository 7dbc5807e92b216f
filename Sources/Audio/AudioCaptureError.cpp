#include "AudioCaptureError.h"

#include "AudioCaptureTexts.h"

QString AudioCaptureError::description() const
{
    switch (m_case) {
    case Case::PermissionDenied:
        return QStringLiteral("Permission denied");
    case Case::NoDisplayAvailable:
        return QStringLiteral("No display available for capture");
    case Case::CaptureFailure:
        return QStringLiteral("Audio capture failed");
    }
    return {};
}

std::optional<QString> AudioCaptureError::recoverySuggestion() const
{
    switch (m_case) {
    case Case::PermissionDenied:
        return AudioCaptureTexts::permissionDeniedSuggestion();
    case Case::NoDisplayAvailable:
        return QStringLiteral("Ensure at least one display is connected and active, then try again.");
    case Case::CaptureFailure:
        return QStringLiteral("Restart the app and ensure no other application is exclusively using the audio device.");
    }
    return std::nullopt;
}
