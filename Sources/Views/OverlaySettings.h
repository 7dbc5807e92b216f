#pragma once

#include <QObject>

class UserDefaults;

// The user settings that the screens bind directly, as one observable object
// over the user defaults: each property reads its key once, writes it on every
// change and notifies only when the value changes.
class OverlaySettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double answerFontSize READ answerFontSize WRITE setAnswerFontSize NOTIFY answerFontSizeChanged)
    Q_PROPERTY(bool didCompleteOnboarding READ didCompleteOnboarding WRITE setDidCompleteOnboarding NOTIFY
                   didCompleteOnboardingChanged)
    // Bound by the settings window.
    Q_PROPERTY(QString asrMode READ asrMode WRITE setAsrMode NOTIFY asrModeChanged)
    Q_PROPERTY(QString selectedInputDeviceUID READ selectedInputDeviceUID WRITE setSelectedInputDeviceUID NOTIFY
                   selectedInputDeviceUIDChanged)
    Q_PROPERTY(bool transcriptRetentionEnabled READ transcriptRetentionEnabled WRITE setTranscriptRetentionEnabled
                   NOTIFY transcriptRetentionEnabledChanged)
    Q_PROPERTY(int stealthOverride READ stealthOverride WRITE setStealthOverride NOTIFY stealthOverrideChanged)

public:
    static constexpr double defaultAnswerFontSize = 20;

    // The application's store by default.
    explicit OverlaySettings(UserDefaults *defaults = nullptr, QObject *parent = nullptr);

    // "answerFontSize": the size of an answer's headline; 20 when absent or not a finite number.
    double answerFontSize() const { return m_answerFontSize; }
    void setAnswerFontSize(double size);

    // "didCompleteOnboarding": the first-run onboarding has been finished.
    bool didCompleteOnboarding() const { return m_didCompleteOnboarding; }
    void setDidCompleteOnboarding(bool done);

    static QString answerFontSizeKey();
    static QString didCompleteOnboardingKey();

    // Settings window keys.
    // "asrMode": the transcription mode a run starts in; "realtime" when absent.
    // Read from the store each time: the transcription manager rewrites a
    // mode it no longer offers there, after this object has been made.
    QString asrMode() const;
    void setAsrMode(const QString &mode);
    // "selectedInputDeviceUID": the chosen microphone; empty for the default input.
    QString selectedInputDeviceUID() const { return m_selectedInputDeviceUID; }
    void setSelectedInputDeviceUID(const QString &uid);
    // "transcriptRetentionEnabled": completed calls are saved; on when absent.
    bool transcriptRetentionEnabled() const { return m_transcriptRetentionEnabled; }
    void setTranscriptRetentionEnabled(bool enabled);
    // "stealthOverride": the stored capture-exclusion choice (0 automatic, 1 always on, 2 always off).
    int stealthOverride() const { return m_stealthOverride; }
    void setStealthOverride(int choice);

    static QString asrModeKey();
    static QString selectedInputDeviceUIDKey();
    static QString stealthOverrideKey();

Q_SIGNALS:
    void answerFontSizeChanged();
    void didCompleteOnboardingChanged();
    void asrModeChanged();
    void selectedInputDeviceUIDChanged();
    void transcriptRetentionEnabledChanged();
    void stealthOverrideChanged();

private:
    UserDefaults &m_defaults;
    double m_answerFontSize = defaultAnswerFontSize;
    bool m_didCompleteOnboarding = false;
    QString m_selectedInputDeviceUID;
    bool m_transcriptRetentionEnabled = true;
    int m_stealthOverride = 0;
};
