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
    m_selectedInputDeviceUID = m_defaults.string(selectedInputDeviceUIDKey()).value_or(QString());
    m_transcriptRetentionEnabled = TranscriptRetention::isEnabled(m_defaults);
    m_stealthOverride = int(m_defaults.integer(stealthOverrideKey()));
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

QString OverlaySettings::answerFontSizeKey()
{
    return QStringLiteral("answerFontSize");
}

QString OverlaySettings::didCompleteOnboardingKey()
{
    return QStringLiteral("didCompleteOnboarding");
}

QString OverlaySettings::asrMode() const
{
    return m_defaults.string(asrModeKey()).value_or(QStringLiteral("realtime"));
}

void OverlaySettings::setAsrMode(const QString &mode)
{
    const QString previous = asrMode();
    m_defaults.setValue(asrModeKey(), mode);
    if (mode == previous)
        return;
    Q_EMIT asrModeChanged();
}

void OverlaySettings::setSelectedInputDeviceUID(const QString &uid)
{
    m_defaults.setValue(selectedInputDeviceUIDKey(), uid);
    if (uid == m_selectedInputDeviceUID)
        return;
    m_selectedInputDeviceUID = uid;
    Q_EMIT selectedInputDeviceUIDChanged();
}

void OverlaySettings::setTranscriptRetentionEnabled(bool enabled)
{
    m_defaults.setValue(TranscriptRetention::key(), enabled);
    if (enabled == m_transcriptRetentionEnabled)
        return;
    m_transcriptRetentionEnabled = enabled;
    Q_EMIT transcriptRetentionEnabledChanged();
}

void OverlaySettings::setStealthOverride(int choice)
{
    m_defaults.setValue(stealthOverrideKey(), choice);
    if (choice == m_stealthOverride)
        return;
    m_stealthOverride = choice;
    Q_EMIT stealthOverrideChanged();
}

QString OverlaySettings::asrModeKey()
{
    return QStringLiteral("asrMode");
}

QString OverlaySettings::selectedInputDeviceUIDKey()
{
    return QStringLiteral("selectedInputDeviceUID");
}

QString OverlaySettings::stealthOverrideKey()
{
    return QStringLiteral("stealthOverride");
}
