#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

// Observable capture state with nothing behind it.
class MockAudioCaptureManager : public QObject
{
    Q_OBJECT

public:
    bool isCapturing() const { return m_isCapturing; }
    float systemAudioLevel() const { return m_systemAudioLevel; }
    float micAudioLevel() const { return m_micAudioLevel; }
    std::optional<QString> captureError() const { return m_captureError; }

    void setCapturing(bool capturing);
    void setSystemAudioLevel(float level);
    void setMicAudioLevel(float level);
    void setCaptureError(const std::optional<QString> &error);

    std::vector<float> mockBuffer;

Q_SIGNALS:
    void isCapturingChanged();
    void systemAudioLevelChanged();
    void micAudioLevelChanged();
    void captureErrorChanged();

private:
    bool m_isCapturing = false;
    float m_systemAudioLevel = 0.0f;
    float m_micAudioLevel = 0.0f;
    std::optional<QString> m_captureError;
};
