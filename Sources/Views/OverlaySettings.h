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
    Q_PROPERTY(bool transcriptRetentionEnabled READ transcriptRetentionEnabled WRITE setTranscriptRetentionEnabled
                   NOTIFY transcriptRetentionEnabledChanged)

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

    // "transcriptRetentionEnabled": meeting minutes and transcripts are saved; on when absent.
    bool transcriptRetentionEnabled() const { return m_transcriptRetentionEnabled; }
    void setTranscriptRetentionEnabled(bool enabled);

    static QString answerFontSizeKey();
    static QString didCompleteOnboardingKey();

Q_SIGNALS:
    void answerFontSizeChanged();
    void didCompleteOnboardingChanged();
    void transcriptRetentionEnabledChanged();

private:
    UserDefaults &m_defaults;
    double m_answerFontSize = defaultAnswerFontSize;
    bool m_didCompleteOnboarding = false;
    bool m_transcriptRetentionEnabled = true;
};
