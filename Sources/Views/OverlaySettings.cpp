#include "OverlaySettings.h"

#include "TranscriptRetention.h"
#include "UserDefaults.h"

#include <cmath>

namespace {

double finiteOrDefault(double value)
{
    return std::isfinite(value) ? value : OverlaySettings::defaultAnswerFontSize;
}

} // namespace

OverlaySettings::OverlaySettings(UserDefaults *defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults ? *defaults : UserDefaults::standard())
{
    const QVariant stored = m_defaults.object(answerFontSizeKey());
    bool ok = false;
    const double size = stored.toDouble(&ok);
    m_answerFontSize = ok ? finiteOrDefault(size) : defaultAnswerFontSize;
    m_didCompleteOnboarding = m_defaults.boolValue(didCompleteOnboardingKey());
    m_transcriptRetentionEnabled = TranscriptRetention::isEnabled(m_defaults);
}

void OverlaySettings::setAnswerFontSize(double size)
{
    m_defaults.setValue(answerFontSizeKey(), size);
    size = finiteOrDefault(size);
    if (size == m_answerFontSize)
        return;
    m_answerFontSize = size;
    Q_EMIT answerFontSizeChanged();
}

void OverlaySettings::setDidCompleteOnboarding(bool done)
{
    m_defaults.setValue(didCompleteOnboardingKey(), done);
    if (done == m_didCompleteOnboarding)
        return;
    m_didCompleteOnboarding = done;
    Q_EMIT didCompleteOnboardingChanged();
}

void OverlaySettings::setTranscriptRetentionEnabled(bool enabled)
{
    m_defaults.setValue(TranscriptRetention::key(), enabled);
    if (enabled == m_transcriptRetentionEnabled)
        return;
    m_transcriptRetentionEnabled = enabled;
    Q_EMIT transcriptRetentionEnabledChanged();
}

QString OverlaySettings::answerFontSizeKey()
{
    return QStringLiteral("answerFontSize");
}

QString OverlaySettings::didCompleteOnboardingKey()
{
    return QStringLiteral("didCompleteOnboarding");
}
