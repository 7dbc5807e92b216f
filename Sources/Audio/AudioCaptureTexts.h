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
// The chosen input could not be opened, so the default one records.
QString microphoneFallback(const QString &chosen, const QString &reason, const QString &inUse);
QString serverConnectionLost();
QString noOutputDevice();
QString outputDeviceWithoutMonitor(const QString &deviceName);

} // namespace AudioCaptureTexts
