#pragma once

#include <QString>

// Every text the capture path shows to the user, in one place. A few replace
// texts that name settings or permissions of other desktops.
namespace AudioCaptureTexts {

QString permissionDeniedSuggestion();
QString microphonePermissionDenied();
QString microphoneCaptureFailed();
QString systemAudioAccessDenied();
QString systemAudioFailedPrefix();
QString systemAudioRecoveryFailedPrefix();
QString microphoneDisconnected();
QString microphoneReconnectionFailedPrefix();
QString serverConnectionLost();
QString noOutputDevice();
QString outputDeviceWithoutMonitor(const QString &deviceName);

} // namespace AudioCaptureTexts
