#include "SettingsModel.h"

#include "Account.h"
#include "AccountNotifier.h"
#include "AdvisoryManager.h"
#include "AppModel.h"
#include "AudioBackend.h"
#include "AudioCaptureManager.h"
#include "OverlaySettings.h"
#include "TranscriptionManager.h"

#include <QPointer>

#include <algorithm>
#include <exception>

struct SettingsModel::MicTest
{
    // Capture runs because the test started it.
    bool startedHere = false;
    // The test's start has not returned yet.
    bool starting = false;
    // The window went away while the start was pending.
    bool stopWhenStarted = false;
};

SettingsModel::SettingsModel(AppModel &model, AudioCaptureManager &audio, TranscriptionManager &transcription,
                             AdvisoryManager &advisory, OverlaySettings &settings, bool captureExclusionSupported,
                             QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_audio(audio)
    , m_transcription(transcription)
    , m_advisory(advisory)
    , m_settings(settings)
    , m_captureExclusionSupported(captureExclusionSupported)
    , m_micTest(std::make_shared<MicTest>())
{
    auto notify = [this] { Q_EMIT changed(); };
    AccountNotifier &account = AccountNotifier::instance();
    connect(&account, &AccountNotifier::didSignIn, this, notify);
    connect(&account, &AccountNotifier::didSignOut, this, notify);
    connect(&account, &AccountNotifier::accountChanged, this, notify);
    connect(&m_model, &AppModel::credentialWarningChanged, this, notify);
    connect(&m_model, &AppModel::keychainErrorChanged, this, notify);
    connect(&m_model, &AppModel::panicTokenChanged, this, [this] { setShowingMeetingHistory(false); });
    connect(&m_transcription, &TranscriptionManager::isTranscribingChanged, this, &SettingsModel::transcriptionChanged);
    connect(&m_advisory, &AdvisoryManager::advisoryServiceChanged, this, notify);
    connect(&m_audio, &AudioCaptureManager::isCapturingChanged, this, &SettingsModel::captureChanged);
    connect(&m_audio, &AudioCaptureManager::microphoneSourceChanged, this, notify);
    connect(&m_audio, &AudioCaptureManager::captureErrorChanged, this, notify);
    // The list follows the server: devices plugged in or out, the default
    // input changed, the server gone or back.
    if (const std::shared_ptr<AudioBackend> backend = m_audio.backend()) {
        connect(backend.get(), &AudioBackend::sourcesChanged, this, &SettingsModel::refreshDevices);
        connect(backend.get(), &AudioBackend::sourceRemoved, this, &SettingsModel::refreshDevices);
        connect(backend.get(), &AudioBackend::defaultSourceChanged, this, &SettingsModel::refreshDevices);
        connect(backend.get(), &AudioBackend::connected, this, &SettingsModel::refreshDevices);
        connect(backend.get(), &AudioBackend::connectionLost, this, &SettingsModel::refreshDevices);
    }
    connect(&m_audio, &AudioCaptureManager::micAudioLevelChanged, this, &SettingsModel::micLevelChanged);
    connect(&m_settings, &OverlaySettings::asrModeChanged, this, &SettingsModel::applyAsrMode);
    connect(&m_settings, &OverlaySettings::selectedInputDeviceUIDChanged, this, notify);
    connect(&m_settings, &OverlaySettings::transcriptRetentionEnabledChanged, this, notify);
    connect(&m_settings, &OverlaySettings::stealthOverrideChanged, this, notify);
}

SettingsModel::~SettingsModel()
{
    // A start still pending brings capture up for nobody: it stops it again.
    if (m_micTest->starting)
        m_micTest->stopWhenStarted = true;
}

bool SettingsModel::isSignedIn() const
{
    return Account::currentPrincipalId().has_value();
}

void SettingsModel::signOut()
{
    Account::provider().logOut();
    Q_EMIT changed();
}

QString SettingsModel::credentialWarning() const
{
    return m_model.credentialWarning().value_or(QString());
}

QString SettingsModel::keychainError() const
{
    return m_model.keychainError().value_or(QString());
}

bool SettingsModel::isTranscriptionActive() const
{
    return m_transcription.isTranscribing();
}

QString SettingsModel::transcriptionStatusText() const
{
    return QStringLiteral("Transcription: ")
        + (isTranscriptionActive() ? QStringLiteral("Active") : QStringLiteral("Inactive"));
}

bool SettingsModel::isAdvisoryReady() const
{
    return m_advisory.advisoryService() != nullptr;
}

QString SettingsModel::advisoryStatusText() const
{
    return QStringLiteral("Advisory: ") + (isAdvisoryReady() ? QStringLiteral("Ready") : QStringLiteral("Not configured"));
}

QList<SettingsModel::DeviceChoice> SettingsModel::deviceChoices() const
{
    const QString defaultTitle = m_defaultDevice.isEmpty()
        ? QStringLiteral("System Default")
        : QStringLiteral("System Default (%1)").arg(m_seenNames.value(m_defaultDevice, m_defaultDevice));
    QList<DeviceChoice> choices{{defaultTitle, QString()}};
    bool chosenListed = false;
    const QString chosen = selectedDeviceUID();
    for (const AudioInputDevices::Device &device : m_devices) {
        choices.append({device.name, device.uid});
        chosenListed = chosenListed || device.uid == chosen;
    }
    // The choice stays the user's while its device is away.
    if (!chosen.isEmpty() && !chosenListed)
        choices.append({QStringLiteral("%1 (not connected)").arg(m_seenNames.value(chosen, chosen)), chosen});
    return choices;
}

QString SettingsModel::microphoneNote() const
{
    const QString chosen = selectedDeviceUID();
    if (chosen.isEmpty())
        return {};
    // The capture says which input stands in and why.
    if (m_audio.captureErrorKind() == AudioCaptureManager::CaptureErrorKind::MicrophoneFallback)
        return m_audio.captureErrorText();
    const auto listed = std::any_of(m_devices.cbegin(), m_devices.cend(),
                                    [&](const AudioInputDevices::Device &device) { return device.uid == chosen; });
    const QString defaultName = m_seenNames.value(m_defaultDevice, m_defaultDevice);
    if (!listed) {
        return defaultName.isEmpty()
            ? QStringLiteral("\u201c%1\u201d is not connected.").arg(m_seenNames.value(chosen, chosen))
            : QStringLiteral("\u201c%1\u201d is not connected, so Kelvrin records from the default input, "
                             "\u201c%2\u201d.")
                  .arg(m_seenNames.value(chosen, chosen), defaultName);
    }
    const QString source = m_audio.microphoneSource();
    if (!source.isEmpty() && source != chosen)
        return QStringLiteral("Kelvrin records from \u201c%1\u201d for now.").arg(m_seenNames.value(source, source));
    return {};
}

QString SettingsModel::selectedDeviceUID() const
{
    return m_settings.selectedInputDeviceUID();
}

void SettingsModel::selectDevice(const QString &uid)
{
    // Only stored: the capture manager reads it at the next microphone start.
    m_settings.setSelectedInputDeviceUID(uid);
}

void SettingsModel::refreshDevices()
{
    const std::shared_ptr<AudioBackend> backend = m_audio.backend();
    m_devices = backend ? AudioInputDevices::available(*backend) : QList<AudioInputDevices::Device>();
    const std::optional<QString> defaultInput = backend ? AudioInputDevices::defaultInput(*backend) : std::nullopt;
    m_defaultDevice = defaultInput.value_or(QString());
    for (const AudioInputDevices::Device &device : std::as_const(m_devices))
        m_seenNames.insert(device.uid, device.name);
    Q_EMIT changed();
}

float SettingsModel::micLevel() const
{
    return m_audio.micAudioLevel();
}

SettingsModel::MicTestRow SettingsModel::micTestRow() const
{
    if (m_micTest->startedHere)
        return MicTestRow::StopButton;
    if (m_audio.isCapturing() && !m_micTest->starting)
        return MicTestRow::ListeningCaption;
    return MicTestRow::TestButton;
}

QString SettingsModel::micTestButtonTitle() const
{
    return m_micTest->startedHere ? QStringLiteral("Stop Test") : QStringLiteral("Test Microphone");
}

bool SettingsModel::micTestStartedHere() const
{
    return m_micTest->startedHere;
}

bool SettingsModel::isMicTestStarting() const
{
    return m_micTest->starting;
}

QCoro::Task<void> SettingsModel::toggleMicTest()
{
    // The start may finish after this model is gone; the shared state and the
    // capture manager (owned by the composition root) are all it touches then.
    const std::shared_ptr<MicTest> test = m_micTest;
    AudioCaptureManager &audio = m_audio;
    QPointer<SettingsModel> self(this);

    if (test->startedHere) {
        test->startedHere = false;
        Q_EMIT changed();
        co_await audio.stopCapture();
        co_return;
    }
    if (test->starting)
        co_return;
    test->starting = true;
    test->stopWhenStarted = false;
    Q_EMIT changed();

    bool started = false;
    try {
        const AudioCaptureManager::CaptureStartOutcome outcome = co_await audio.startCapture();
        // Capture that was already running or starting belongs to someone else.
        started = outcome == AudioCaptureManager::CaptureStartOutcome::Started;
    } catch (const std::exception &) {
        // The capture manager publishes its own problem; the row goes back to "Test Microphone".
    }
    test->starting = false;
    const bool stopNow = started && (test->stopWhenStarted || !self);
    test->stopWhenStarted = false;
    if (started && !stopNow)
        test->startedHere = true;
    if (self)
        Q_EMIT self->changed();
    if (stopNow)
        co_await audio.stopCapture();
}

void SettingsModel::stopMicTestIfNeeded()
{
    if (m_micTest->starting)
        m_micTest->stopWhenStarted = true;
    if (!m_micTest->startedHere)
        return;
    m_micTest->startedHere = false;
    Q_EMIT changed();
    // stopCapture never fails; its task runs on without being awaited.
    m_audio.stopCapture();
}

void SettingsModel::transcriptionChanged()
{
    // Transcription now hears the test's capture (Start Transcribing, or the
    // resume after a sign-in): the call owns it, and closing the window must
    // not cut its audio.
    if (m_transcription.isTranscribing() && m_micTest->startedHere)
        m_micTest->startedHere = false;
    Q_EMIT changed();
}

void SettingsModel::captureChanged(bool capturing)
{
    // Stopped elsewhere (the panic hide, listening stopped): the test's capture
    // is over, and whatever runs next is not the test's to stop.
    if (!capturing && !m_micTest->starting)
        m_micTest->startedHere = false;
    Q_EMIT changed();
}

QString SettingsModel::asrMode() const
{
    return m_settings.asrMode();
}

void SettingsModel::setAsrMode(const QString &mode)
{
    m_settings.setAsrMode(mode);
}

void SettingsModel::applyAsrMode()
{
    const QString mode = m_settings.asrMode();
    if (mode == QLatin1String("batch"))
        m_transcription.setTranscriptionMode(TranscriptionManager::TranscriptionMode::Batch);
    else if (mode == QLatin1String("local"))
        m_transcription.setTranscriptionMode(TranscriptionManager::TranscriptionMode::Local);
    else
        m_transcription.setTranscriptionMode(TranscriptionManager::TranscriptionMode::Realtime);
    Q_EMIT changed();
}

bool SettingsModel::transcriptRetentionEnabled() const
{
    return m_settings.transcriptRetentionEnabled();
}

void SettingsModel::setTranscriptRetentionEnabled(bool enabled)
{
    m_settings.setTranscriptRetentionEnabled(enabled);
}

QString SettingsModel::retentionCaption() const
{
    return transcriptRetentionEnabled() ? retentionOnCaption() : retentionOffCaption();
}

void SettingsModel::setShowingMeetingHistory(bool show)
{
    if (show == m_showingMeetingHistory)
        return;
    m_showingMeetingHistory = show;
    Q_EMIT showingMeetingHistoryChanged(show);
}

int SettingsModel::stealthChoice() const
{
    return m_settings.stealthOverride() == 1 ? 1 : 0;
}

void SettingsModel::chooseStealth(int choice)
{
    m_settings.setStealthOverride(choice == 1 ? 1 : 0);
}

QString SettingsModel::signedInText()
{
    return QStringLiteral("Signed in");
}

QString SettingsModel::micTestListeningText()
{
    return QStringLiteral("Listening is active — speak and watch the bar.");
}

QString SettingsModel::micHintText()
{
    return QStringLiteral("If the bar stays flat while you speak, choose a different input device. A device change "
                          "applies the next time you start listening.");
}

QString SettingsModel::realtimeOptionText()
{
    return QStringLiteral("Realtime — lowest latency (OpenAI)");
}

QString SettingsModel::transcriptionCaption()
{
    return QStringLiteral("Call audio is streamed to the speech-to-text service; transcript text goes to Kelvrin's "
                          "servers for coaching advice. Applies next time you start listening.");
}

QString SettingsModel::retentionOnCaption()
{
    return QStringLiteral("Completed calls are saved on this device so you can review them later. Turn this off to "
                          "stop saving new calls — it will not delete anything already saved.");
}

QString SettingsModel::retentionOffCaption()
{
    return QStringLiteral("New calls will not be saved. Existing saved history is untouched — turning this back on "
                          "does not restore anything that was already cleared.");
}

QString SettingsModel::stealthNoteText()
{
    return QStringLiteral("Linux can't hide windows from screen sharing: whoever sees your whole screen sees Kelvrin. "
                          "Share a single window instead.");
}

QString SettingsModel::stealthCaption()
{
    return QStringLiteral("Applies the next time the overlay is shown.");
}
