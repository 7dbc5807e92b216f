#include "AudioCaptureTexts.h"

namespace AudioCaptureTexts {

QString permissionDeniedSuggestion()
{
    return QStringLiteral("Open your desktop's privacy settings (or the app's sandbox permissions) and allow Kelvrin "
                          "to use the microphone and the audio server.");
}

QString microphonePermissionDenied()
{
    return QStringLiteral("Microphone permission denied - allow microphone access in your desktop's privacy settings");
}

QString microphoneCaptureFailed()
{
    return QStringLiteral("Microphone capture failed");
}

QString systemAudioAccessDenied()
{
    return QStringLiteral("Allow audio recording access for system audio capture (Zoom/Teams)");
}

QString systemAudioFailedPrefix()
{
    return QStringLiteral("System audio failed: ");
}

QString systemAudioRecoveryFailedPrefix()
{
    return QStringLiteral("System audio recovery failed: ");
}

QString microphoneDisconnected()
{
    return QStringLiteral("Microphone disconnected — select another input in Settings");
}

QString microphoneReconnectionFailedPrefix()
{
    return QStringLiteral("Microphone reconnection failed: ");
}

QString microphoneFallback(const QString &chosen, const QString &reason, const QString &inUse)
{
    return QStringLiteral("Recording from the default input, \u201c%1\u201d: the microphone chosen in Settings, "
                          "\u201c%2\u201d, could not be opened (%3).")
        .arg(inUse, chosen, reason);
}

QString serverConnectionLost()
{
    return QStringLiteral("Lost the connection to the audio server — listening resumes as soon as it is back.");
}

QString noOutputDevice()
{
    return QStringLiteral("No output device to record system audio from");
}

QString outputDeviceWithoutMonitor(const QString &deviceName)
{
    return QStringLiteral("The output device \"%1\" cannot be recorded (it has no monitor)").arg(deviceName);
}

} // namespace AudioCaptureTexts
