#include "MockAudioCaptureManager.h"

void MockAudioCaptureManager::setCapturing(bool capturing)
{
    if (capturing == m_isCapturing)
        return;
    m_isCapturing = capturing;
    Q_EMIT isCapturingChanged();
}

void MockAudioCaptureManager::setSystemAudioLevel(float level)
{
    if (level == m_systemAudioLevel)
        return;
    m_systemAudioLevel = level;
    Q_EMIT systemAudioLevelChanged();
}

void MockAudioCaptureManager::setMicAudioLevel(float level)
{
    if (level == m_micAudioLevel)
        return;
    m_micAudioLevel = level;
    Q_EMIT micAudioLevelChanged();
}

void MockAudioCaptureManager::setCaptureError(const std::optional<QString> &error)
{
    if (error == m_captureError)
        return;
    m_captureError = error;
    Q_EMIT captureErrorChanged();
}
