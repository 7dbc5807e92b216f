#include "AudioCaptureManager.h"

#include "AudioArrivalNotifier.h"
#include "AudioBackend.h"
#include "AudioCaptureError.h"
#include "AudioCaptureTexts.h"
#include "AudioInputDevices.h"
#include "KelvrinLogger.h"
#include "AudioServerError.h"
#include "PulseAudioBackend.h"
#include "UserDefaults.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

// How long capture waits for the server to move or end the recording of a
// microphone whose device went, before it decides by itself. The server's
// news of it comes within a fraction of a second.
constexpr std::chrono::milliseconds kMicrophoneRemovalGrace{1000};

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

class AudioCaptureManager::StartWait
{
public:
    explicit StartWait(AudioCaptureManager &manager)
        : m_manager(manager)
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> start) noexcept { m_manager.m_startWaiter = start; }
    void await_resume() const noexcept {}

private:
    AudioCaptureManager &m_manager;
};

AudioCaptureManager::AudioCaptureManager(std::shared_ptr<AudioBackend> backend, UserDefaults *defaults,
                                         QObject *parent)
    : QObject(parent)
    , m_backend(backend ? std::move(backend) : std::make_shared<PulseAudioBackend>())
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
{
    // A period is the 100 ms the streaming sends at a time.
    m_arrival = new AudioArrivalNotifier(AudioProcessor::kTargetSampleRate / 10, this);
    m_levels.arrival = m_arrival;
    connect(m_arrival, &AudioArrivalNotifier::arrived, this, &AudioCaptureManager::publishLevels);

    m_micRemovalGrace = new QTimer(this);
    m_micRemovalGrace->setSingleShot(true);
    m_micRemovalGrace->setInterval(kMicrophoneRemovalGrace);
    connect(m_micRemovalGrace, &QTimer::timeout, this, [this] {
        m_micRemovalPending = false;
        handleConfigurationChange();
    });

    AudioBackend *server = m_backend.get();
    connect(server, &AudioBackend::connectionAttemptEnded, this, &AudioCaptureManager::wakeStart);
    connect(server, &AudioBackend::connectionLost, this, &AudioCaptureManager::handleConnectionLost);
    // Queued: the backend announces a connection from inside its own calls.
    connect(server, &AudioBackend::connected, this, &AudioCaptureManager::resumeAfterServerReturn,
            Qt::QueuedConnection);
    connect(server, &AudioBackend::defaultSinkChanged, this, &AudioCaptureManager::followDefaultOutput);
    connect(server, &AudioBackend::sourceRemoved, this, &AudioCaptureManager::handleMicrophoneSourceRemoved);
    connect(server, &AudioBackend::defaultSourceChanged, this, [this] {
        if (m_micFollowsDefault || !m_micStream)
            handleConfigurationChange();
    });
    // An input that appears while the microphone is gone may bring it back,
    // and a refused choice plugged in again is tried again.
    connect(server, &AudioBackend::sourcesChanged, this, [this] {
        retryRefusedChoice();
        if (m_isCapturing && !m_micStream)
            handleConfigurationChange();
    });
}

AudioCaptureManager::~AudioCaptureManager()
{
    // A start still waiting ends here, called off: it sees the manager gone
    // and returns without touching it.
    *m_alive = false;
    if (const std::coroutine_handle<> start = std::exchange(m_startWaiter, {}))
        start.resume();
    // Streams first: their audio callbacks use the processor.
    m_processor.setActive(false);
    m_systemStream.reset();
    m_micStream.reset();
}

QCoro::Task<AudioCaptureManager::CaptureStartOutcome> AudioCaptureManager::startCapture()
{
    if (m_isCapturing || m_isStarting)
        co_return CaptureStartOutcome::AlreadyActive;
    m_isStarting = true;
    m_pendingConfigurationChange = false;
    m_lostDuringStart = false;
    m_startCalledOff = false;
    m_micOpenSource.clear();
    // A new run tries the chosen input again.
    m_refusedChoice.reset();
    clearCaptureError({CaptureErrorKind::MicrophoneFallback});

    // Reaching the audio server is what stands for the microphone permission here:
    // a sandbox or policy that refuses us answers with "access denied".
    const std::shared_ptr<bool> alive = m_alive;
    AudioBackendError connectError;
    bool reached = m_backend->ensureConnected(&connectError);
    if (!reached && m_backend->isConnecting()) {
        // The server is being reached; the main loop runs on meanwhile.
        while (m_backend->isConnecting() && !m_startCalledOff) {
            co_await StartWait(*this);
            if (!*alive)
                co_return CaptureStartOutcome::CalledOff;
        }
        if (!m_startCalledOff)
            reached = m_backend->ensureConnected(&connectError);
    }
    if (m_startCalledOff) {
        // A stop came while the server was being reached.
        m_isStarting = false;
        qCDebug(KelvrinLogger::audio, "Capture start called off by a stop");
        co_return CaptureStartOutcome::CalledOff;
    }
    if (!reached) {
        m_isStarting = false;
        qCWarning(KelvrinLogger::audio, "Microphone capture failed: %s", qUtf8Printable(connectError.message));
        if (connectError.kind == AudioBackendError::Kind::AccessDenied) {
            setCaptureError(CaptureErrorKind::MicrophonePermissionDenied, AudioCaptureTexts::microphonePermissionDenied());
            throw AudioCaptureError(AudioCaptureError::Case::PermissionDenied);
        }
        setCaptureError(CaptureErrorKind::MicrophoneFailed, AudioCaptureTexts::microphoneCaptureFailed());
        throw AudioServerError(connectError);
    }

    m_processor.setActive(true);
    try {
        startMicrophoneCapture();
    } catch (const UserFacingError &error) {
        if (abandonStart(error))
            throw AudioCaptureError(AudioCaptureError::Case::PermissionDenied);
        throw;
    }
    AudioBackendError systemError;
    const bool systemAsked = startSystemAudio(&systemError, CaptureErrorKind::SystemAudioFailed);
    if (!systemAsked)
        reportSystemAudioFailure(CaptureErrorKind::SystemAudioFailed, systemError);

    // Both recordings open meanwhile; the main loop runs on. Each one's
    // outcome, or a stop, wakes this up.
    for (;;) {
        while (!m_startCalledOff
               && ((m_micStream && m_micStream->isOpening()) || (m_systemStream && m_systemStream->isOpening()))) {
            co_await StartWait(*this);
            if (!*alive)
                co_return CaptureStartOutcome::CalledOff;
        }
        // The server refused the chosen input as it opened: the default
        // one is opened in its place.
        if (m_startCalledOff || m_micStream || !startFallbackDuringStart())
            break;
    }
    if (m_startCalledOff) {
        // A stop came first (the panic hide): it has undone the start already.
        m_isStarting = false;
        qCDebug(KelvrinLogger::audio, "Capture start called off by a stop");
        co_return CaptureStartOutcome::CalledOff;
    }
    if (!m_micStream) {
        const AudioServerError error(m_micOpenError);
        if (abandonStart(error))
            throw AudioCaptureError(AudioCaptureError::Case::PermissionDenied);
        throw error;
    }
    qCDebug(KelvrinLogger::audio, "Microphone capture started");
    // The microphone works now, so earlier microphone and connection problems are stale.
    clearCaptureError({CaptureErrorKind::MicrophonePermissionDenied, CaptureErrorKind::MicrophoneFailed,
                       CaptureErrorKind::MicrophoneDisconnected, CaptureErrorKind::MicrophoneReconnectionFailed,
                       CaptureErrorKind::ServerConnectionLost});
    if (m_systemStream)
        clearCaptureError({CaptureErrorKind::SystemAudioAccessDenied, CaptureErrorKind::SystemAudioFailed,
                           CaptureErrorKind::SystemAudioRecoveryFailed});

    // The microphone alone counts as capturing.
    setCapturing(true);
    m_isStarting = false;
    if (m_lostDuringStart) {
        m_lostDuringStart = false;
        handleConnectionLost(QStringLiteral("the audio server went away during the start"));
    } else if (m_pendingConfigurationChange) {
        m_pendingConfigurationChange = false;
        qCDebug(KelvrinLogger::audio, "Replaying audio configuration change deferred during start.");
        handleConfigurationChange();
    }
    co_return CaptureStartOutcome::Started;
}

void AudioCaptureManager::wakeStart()
{
    // The waiting start resumes on the next turn of the loop and looks at
    // every recording then: one wake-up is enough.
    if (!m_startWaiter || std::exchange(m_startWakePosted, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        m_startWakePosted = false;
        if (const std::coroutine_handle<> start = std::exchange(m_startWaiter, {}))
            start.resume();
    }, Qt::QueuedConnection);
}

bool AudioCaptureManager::abandonStart(const UserFacingError &error)
{
    m_systemStream.reset();
    m_micStream.reset();
    publishMicrophoneSource();
    m_processor.setActive(false);
    m_isStarting = false;
    qCWarning(KelvrinLogger::audio, "Microphone capture failed: %s", qUtf8Printable(error.description()));
    const auto *server = dynamic_cast<const AudioServerError *>(&error);
    if (server && server->backendError().kind == AudioBackendError::Kind::AccessDenied) {
        setCaptureError(CaptureErrorKind::MicrophonePermissionDenied, AudioCaptureTexts::microphonePermissionDenied());
        return true;
    }
    setCaptureError(CaptureErrorKind::MicrophoneFailed, AudioCaptureTexts::microphoneCaptureFailed());
    return false;
}

void AudioCaptureManager::reportSystemAudioFailure(CaptureErrorKind kind, const AudioBackendError &error)
{
    if (error.kind == AudioBackendError::Kind::AccessDenied) {
        qCWarning(KelvrinLogger::audio, "System audio permission issue: %s", qUtf8Printable(error.message));
        setCaptureError(CaptureErrorKind::SystemAudioAccessDenied, AudioCaptureTexts::systemAudioAccessDenied());
        return;
    }
    qCWarning(KelvrinLogger::audio, "System audio failed: %s", qUtf8Printable(error.message));
    const QString prefix = kind == CaptureErrorKind::SystemAudioRecoveryFailed
        ? AudioCaptureTexts::systemAudioRecoveryFailedPrefix()
        : AudioCaptureTexts::systemAudioFailedPrefix();
    setCaptureError(kind, prefix + error.message);
}

void AudioCaptureManager::startMicrophoneCapture()
{
    AudioBackendError error;
    bool noMicrophone = false;
    auto stream = openMicrophoneStream(&error, &noMicrophone);
    if (noMicrophone) {
        qCWarning(KelvrinLogger::audio, "No input device available - no microphone?");
        throw AudioCaptureError(AudioCaptureError::Case::PermissionDenied);
    }
    if (!stream)
        throw AudioServerError(error);
    attachMicrophoneStream(std::move(stream));
}

std::unique_ptr<AudioRecordStream> AudioCaptureManager::openMicrophoneStream(AudioBackendError *error,
                                                                           bool *noMicrophone)
{
    const std::optional<QString> source = chosenMicrophone();
    if (!m_micFollowsDefault)
        qCDebug(KelvrinLogger::audio, "Using user-selected input device");
    if (!source) {
        *noMicrophone = true;
        return nullptr;
    }
    auto stream = makeStream(AudioChannel::Microphone, *source, error);
    if (!stream && !m_micFollowsDefault && fallBackFrom(*source, *error)) {
        *error = {};
        return openMicrophoneStream(error, noMicrophone);
    }
    return stream;
}

QString AudioCaptureManager::storedChoice() const
{
    return m_defaults->string(QString::fromLatin1(AudioInputDevices::kSelectedDeviceKey)).value_or(QString());
}

std::optional<QString> AudioCaptureManager::chosenMicrophone()
{
    std::optional<QString> source = AudioInputDevices::applySelected(*m_backend, storedChoice());
    if (source && source == m_refusedChoice)
        source.reset();
    m_micFollowsDefault = !source;
    if (!source)
        source = AudioInputDevices::defaultInput(*m_backend);
    return source;
}

bool AudioCaptureManager::fallBackFrom(const QString &refused, const AudioBackendError &error)
{
    if (refused.isEmpty() || refused != storedChoice() || refused == m_refusedChoice)
        return false;
    const std::optional<QString> fallback = AudioInputDevices::defaultInput(*m_backend);
    if (!fallback || *fallback == refused)
        return false;
    const std::optional<AudioInputDevices::Device> device = AudioInputDevices::device(*m_backend, refused);
    m_refusedChoice = refused;
    m_refusedChoiceIndex = device ? std::optional<quint32>(device->id) : std::nullopt;
    m_refusedReason = error.message;
    qCWarning(KelvrinLogger::audio, "The chosen microphone could not be opened (%s); recording from the default input",
              qUtf8Printable(error.message));
    setCaptureError(CaptureErrorKind::MicrophoneFallback,
                    AudioCaptureTexts::microphoneFallback(deviceName(refused), m_refusedReason, deviceName(*fallback)));
    return true;
}

void AudioCaptureManager::retryRefusedChoice()
{
    if (!m_refusedChoice)
        return;
    const std::optional<AudioInputDevices::Device> device = AudioInputDevices::device(*m_backend, *m_refusedChoice);
    if (!device) {
        m_refusedChoiceIndex.reset();
        return;
    }
    if (device->id == m_refusedChoiceIndex)
        return;
    qCDebug(KelvrinLogger::audio, "The chosen microphone is back; trying it again");
    m_refusedChoice.reset();
    handleConfigurationChange();
}

bool AudioCaptureManager::startFallbackDuringStart()
{
    if (!fallBackFrom(m_micOpenSource, m_micOpenError))
        return false;
    try {
        startMicrophoneCapture();
    } catch (const AudioServerError &error) {
        m_micOpenError = error.backendError();
        return false;
    } catch (const UserFacingError &) {
        return false;
    }
    return m_micStream != nullptr;
}

QString AudioCaptureManager::deviceName(const QString &sourceName)
{
    const std::optional<AudioInputDevices::Device> device = AudioInputDevices::device(*m_backend, sourceName);
    return device && !device->name.isEmpty() ? device->name : sourceName;
}

void AudioCaptureManager::publishMicrophoneSource()
{
    const QString source = m_micStream ? m_micStream->sourceName() : QString();
    if (source == m_microphoneSource)
        return;
    m_microphoneSource = source;
    // The notice names the input that stands in for the refused choice.
    if (m_refusedChoice && m_captureErrorKind == CaptureErrorKind::MicrophoneFallback && !source.isEmpty()) {
        setCaptureError(CaptureErrorKind::MicrophoneFallback,
                        AudioCaptureTexts::microphoneFallback(deviceName(*m_refusedChoice), m_refusedReason,
                                                              deviceName(source)));
    }
    Q_EMIT microphoneSourceChanged(source);
}

void AudioCaptureManager::setAwaitingServer(bool awaiting)
{
    if (m_awaitingServer == awaiting)
        return;
    m_awaitingServer = awaiting;
    Q_EMIT isAwaitingServerChanged(awaiting);
}

bool AudioCaptureManager::isMicrophone(const QString &sourceName)
{
    return !sourceName.isEmpty() && AudioInputDevices::device(*m_backend, sourceName).has_value();
}

std::unique_ptr<AudioRecordStream> AudioCaptureManager::makeStream(AudioChannel channel, const QString &source,
                                                                   AudioBackendError *error)
{
    // The audio-thread side holds only the processor and the level mailbox.
    AudioProcessor *processor = &m_processor;
    LevelMailbox *levels = &m_levels;
    auto handler = [processor, levels, channel](const AudioChunk &chunk) {
        const std::span<const float> samples = processor->processAndBuffer(channel, chunk);
        if (samples.empty())
            return;
        if (const auto level = processor->meterLevel(channel, samples, steadySeconds()))
            (channel == AudioChannel::Microphone ? levels->mic : levels->system).store(*level);
        // One wake-up per period carries both the new samples and the level.
        levels->arrival->notify(channel, std::int64_t(samples.size()));
    };
    const QString name = channel == AudioChannel::Microphone ? QStringLiteral("Microphone")
                                                             : QStringLiteral("System audio");
    // A stream that is still opening does not know its source yet.
    if (channel == AudioChannel::Microphone)
        m_micRequestedSource = source;
    return m_backend->openRecordStream(source, name, std::move(handler), error);
}

void AudioCaptureManager::attachMicrophoneStream(std::unique_ptr<AudioRecordStream> stream)
{
    // Queued: the handlers replace the stream that emitted the signal. News of
    // a stream that has been replaced since is old news.
    const QPointer<AudioRecordStream> source(stream.get());
    connect(stream.get(), &AudioRecordStream::started, this, [this, source] {
        if (!source || m_micStream.get() != source)
            return;
        microphoneStreamStarted();
    }, Qt::QueuedConnection);
    connect(stream.get(), &AudioRecordStream::failed, this, [this, source](const QString &reason) {
        if (!source || m_micStream.get() != source)
            return;
        const AudioBackendError openError = source->openError();
        const QString failedSource = m_micRequestedSource;
        m_micStream.reset();
        publishMicrophoneSource();
        m_micRemovalPending = false;
        m_micRemovalGrace->stop();
        if (m_isStarting) {
            m_micOpenError = openError;
            m_micOpenSource = failedSource;
            wakeStart();
            return;
        }
        // The server refused the chosen input: the default one records.
        if (openError && fallBackFrom(failedSource, openError)) {
            handleConfigurationChange();
            return;
        }
        if (openError) {
            // Opened anew and refused: told, not tried again until the devices change.
            qCWarning(KelvrinLogger::audio, "Failed to re-establish mic capture: %s", qUtf8Printable(reason));
            setCaptureError(CaptureErrorKind::MicrophoneReconnectionFailed,
                            AudioCaptureTexts::microphoneReconnectionFailedPrefix() + openError.message);
            return;
        }
        qCWarning(KelvrinLogger::audio, "Microphone stream ended: %s", qUtf8Printable(reason));
        handleConfigurationChange();
    }, Qt::QueuedConnection);
    // The server moved the recording: where to is checked, and kept when right.
    connect(stream.get(), &AudioRecordStream::moved, this, [this, source] {
        if (!source || m_micStream.get() != source)
            return;
        m_micRemovalPending = false;
        m_micRemovalGrace->stop();
        handleConfigurationChange();
    }, Qt::QueuedConnection);
    connect(stream.get(), &AudioRecordStream::moveFailed, this, [this, source](const QString &reason) {
        if (!source || m_micStream.get() != source)
            return;
        qCWarning(KelvrinLogger::audio, "Could not move the microphone capture (%s); reopening it",
                  qUtf8Printable(reason));
        m_micStream.reset();
        publishMicrophoneSource();
        handleConfigurationChange();
    }, Qt::QueuedConnection);
    m_micStream = std::move(stream);
    publishMicrophoneSource();
    if (!m_micStream->isOpening())
        microphoneStreamStarted();
}

void AudioCaptureManager::microphoneStreamStarted()
{
    publishMicrophoneSource();
    const AudioSampleFormat format = m_micStream->format();
    qCDebug(KelvrinLogger::audio, "Mic native format: %f Hz, %u channels", double(format.sampleRate),
            unsigned(format.channels));
    m_micSourceIndex = m_micStream->sourceIndex();
    if (m_isStarting) {
        wakeStart();
        return;
    }
    // Samples from the new stream follow on behind the earlier ones. The
    // devices may have changed while it opened: checked again.
    qCDebug(KelvrinLogger::audio, "Mic capture re-established after configuration change");
    clearCaptureError({CaptureErrorKind::MicrophoneDisconnected, CaptureErrorKind::MicrophoneReconnectionFailed});
    handleConfigurationChange();
}

bool AudioCaptureManager::startSystemAudio(AudioBackendError *error, CaptureErrorKind failureKind)
{
    AudioBackendError lookup;
    const auto sink = m_backend->defaultSink(&lookup);
    if (lookup) {
        *error = lookup;
        return false;
    }
    if (!sink || sink->isPlaceholder) {
        *error = {AudioBackendError::Kind::NoSuchDevice, AudioCaptureTexts::noOutputDevice()};
        return false;
    }
    if (sink->monitorSourceName.isEmpty()) {
        *error = {AudioBackendError::Kind::NoSuchDevice, AudioCaptureTexts::outputDeviceWithoutMonitor(sink->description)};
        return false;
    }
    auto stream = makeStream(AudioChannel::System, sink->monitorSourceName, error);
    if (!stream)
        return false;
    qCDebug(KelvrinLogger::systemAudioTap, "System audio via the monitor of \"%s\"", qUtf8Printable(sink->name));
    attachSystemStream(std::move(stream), failureKind);
    return true;
}

void AudioCaptureManager::attachSystemStream(std::unique_ptr<AudioRecordStream> stream, CaptureErrorKind failureKind)
{
    const QPointer<AudioRecordStream> source(stream.get());
    connect(stream.get(), &AudioRecordStream::started, this, [this, source] {
        if (source && m_systemStream.get() == source)
            systemStreamStarted();
    }, Qt::QueuedConnection);
    connect(stream.get(), &AudioRecordStream::failed, this, [this, source, failureKind](const QString &reason) {
        if (!source || m_systemStream.get() != source)
            return;
        const AudioBackendError openError = source->openError();
        if (!openError) {
            handleSystemStreamFailed(reason);
            return;
        }
        m_systemStream.reset();
        reportSystemAudioFailure(failureKind, openError);
        if (m_isStarting)
            wakeStart();
    }, Qt::QueuedConnection);
    connect(stream.get(), &AudioRecordStream::moved, this, &AudioCaptureManager::followDefaultOutput,
            Qt::QueuedConnection);
    connect(stream.get(), &AudioRecordStream::moveFailed, this, [this, source](const QString &reason) {
        if (!source || m_systemStream.get() != source)
            return;
        qCWarning(KelvrinLogger::audio, "Could not move system audio (%s); reopening it", qUtf8Printable(reason));
        m_systemStream.reset();
        followDefaultOutput();
    }, Qt::QueuedConnection);
    m_systemStream = std::move(stream);
    if (!m_systemStream->isOpening())
        systemStreamStarted();
}

void AudioCaptureManager::systemStreamStarted()
{
    if (m_isStarting) {
        wakeStart();
        return;
    }
    clearCaptureError({CaptureErrorKind::SystemAudioAccessDenied, CaptureErrorKind::SystemAudioFailed,
                       CaptureErrorKind::SystemAudioRecoveryFailed});
    // The default output may have changed while it opened: checked again.
    followDefaultOutput();
}

QCoro::Task<void> AudioCaptureManager::stopCapture()
{
    runStopSequence();
    co_return;
}

void AudioCaptureManager::runStopSequence()
{
    if (m_isStarting && !m_startCalledOff) {
        // The start waits for its recordings to open, which are dropped here:
        // it hears of the stop once this is through.
        m_startCalledOff = true;
        wakeStart();
    }
    setCapturing(false);
    setAwaitingServer(false);
    m_micRemovalPending = false;
    m_micRemovalGrace->stop();
    // Nothing resumes any more, and no input stands in for another.
    clearCaptureError({CaptureErrorKind::ServerConnectionLost, CaptureErrorKind::MicrophoneFallback});
    m_refusedChoice.reset();
    m_processor.setActive(false);
    // Destroying a stream waits for its audio callback to finish, so nothing is
    // in flight afterwards and no settle time is needed.
    m_systemStream.reset();
    m_micStream.reset();
    publishMicrophoneSource();
    m_processor.clearBuffers();
    m_processor.requestConverterReset();
    m_processor.resetTiming();
    m_levels.mic.store(-1.0f);
    m_levels.system.store(-1.0f);
    setSystemLevel(0);
    setMicLevel(0);
}

void AudioCaptureManager::handleConfigurationChange()
{
    if (m_isStarting) {
        m_pendingConfigurationChange = true;
        qCDebug(KelvrinLogger::audio, "Audio configuration changed during start — deferring re-establish until capture settles.");
        return;
    }
    if (!m_isCapturing || m_awaitingServer || !serverStillThere())
        return;
    // One device change comes as several pieces of news (the device went, the
    // default input changed, the server moved the recording), in any order.
    // Each checks where the recording is; it is moved or opened anew only when
    // that is not where it should be.
    // A recording that is still opening is checked once it runs.
    if (m_micStream && m_micStream->isOpening())
        return;
    const std::optional<QString> wanted = chosenMicrophone();
    AudioBackendError error;
    if (m_micStream) {
        const QString current = m_micStream->sourceName();
        if (wanted ? current == *wanted : isMicrophone(current)) {
            keepMicrophoneStream();
            return;
        }
        if (!wanted && m_micRemovalPending)
            return;
        // The server's news of the move checks it again (or, should it
        // refuse, the recording is opened anew).
        if (wanted && m_micStream->moveToSource(*wanted, &error)) {
            qCDebug(KelvrinLogger::audio, "Moving the microphone capture to the chosen input");
            return;
        }
    }
    qCDebug(KelvrinLogger::audio, "Audio configuration changed (device switch). Re-establishing mic capture...");
    m_micStream.reset();
    publishMicrophoneSource();
    m_micRemovalPending = false;
    m_micRemovalGrace->stop();
    if (!wanted) {
        qCWarning(KelvrinLogger::audio, "Configuration change left no valid input device");
        setCaptureError(CaptureErrorKind::MicrophoneDisconnected, AudioCaptureTexts::microphoneDisconnected());
        return;
    }
    error = {};
    auto stream = makeStream(AudioChannel::Microphone, *wanted, &error);
    if (!stream && !m_micFollowsDefault && fallBackFrom(*wanted, error)) {
        handleConfigurationChange();
        return;
    }
    if (!stream) {
        qCWarning(KelvrinLogger::audio, "Failed to re-establish mic capture: %s", qUtf8Printable(error.message));
        setCaptureError(CaptureErrorKind::MicrophoneReconnectionFailed,
                        AudioCaptureTexts::microphoneReconnectionFailedPrefix() + error.message);
        return;
    }
    attachMicrophoneStream(std::move(stream));
}

void AudioCaptureManager::keepMicrophoneStream()
{
    m_micSourceIndex = m_micStream->sourceIndex();
    m_micRemovalPending = false;
    m_micRemovalGrace->stop();
    clearCaptureError({CaptureErrorKind::MicrophoneDisconnected, CaptureErrorKind::MicrophoneReconnectionFailed});
    // Recording from what the user chose (or left to the default) again.
    if (!m_refusedChoice)
        clearCaptureError({CaptureErrorKind::MicrophoneFallback});
    publishMicrophoneSource();
}

void AudioCaptureManager::handleMicrophoneSourceRemoved(quint32 index)
{
    if (!m_micStream || index != m_micSourceIndex)
        return;
    // The server moves the recording of a device that went (PipeWire's
    // session manager onto the next input, PulseAudio onto its fallback) or
    // ends it; either news follows at once. Capture waits for it rather than
    // reopen the microphone now and again when the news comes.
    m_micRemovalPending = true;
    m_micRemovalGrace->start();
    handleConfigurationChange();
}

void AudioCaptureManager::handleSystemStreamFailed(const QString &reason)
{
    qCWarning(KelvrinLogger::audio, "System audio stream stopped with error: %s", qUtf8Printable(reason));
    if (!m_isCapturing || m_awaitingServer || !serverStillThere())
        return;
    m_systemStream.reset();
    qCDebug(KelvrinLogger::audio, "Attempting system audio recovery...");
    AudioBackendError error;
    if (!startSystemAudio(&error, CaptureErrorKind::SystemAudioRecoveryFailed))
        reportSystemAudioFailure(CaptureErrorKind::SystemAudioRecoveryFailed, error);
}

void AudioCaptureManager::followDefaultOutput()
{
    if (!m_isCapturing || m_awaitingServer || !serverStillThere())
        return;
    AudioBackendError error;
    const auto sink = m_backend->defaultSink(&error);
    const bool realOutput = sink && !sink->isPlaceholder;
    const QString target = realOutput ? sink->monitorSourceName : QString();
    if (m_systemStream) {
        // A recording that is still opening is checked once it runs.
        if (m_systemStream->isOpening())
            return;
        const QString current = m_systemStream->sourceName();
        if (!target.isEmpty() && current == target)
            return;
        if (target.isEmpty()) {
            // With its output gone the server moves the stream elsewhere, often
            // onto the default input: system audio would silently become the
            // user's own voice. PipeWire moves it onto the dummy output it puts
            // in the last one's place, where no call is heard. Only the monitor
            // of a real output may feed it.
            const bool onPlaceholder = sink && sink->isPlaceholder && current == sink->monitorSourceName;
            if (error || (!onPlaceholder && isSinkMonitor(current)))
                return;
            qCWarning(KelvrinLogger::audio, "System audio lost its output device; stopping it");
            m_systemStream.reset();
            setCaptureError(CaptureErrorKind::SystemAudioFailed,
                            AudioCaptureTexts::systemAudioFailedPrefix() + AudioCaptureTexts::noOutputDevice());
            return;
        }
        // Moving keeps the stream, the buffers and the clock: no gap in system
        // audio. The server's news of the move checks it again.
        if (m_systemStream->moveToSource(target, &error)) {
            qCDebug(KelvrinLogger::audio, "System audio follows the default output to \"%s\"", qUtf8Printable(sink->name));
            return;
        }
        qCWarning(KelvrinLogger::audio, "Could not move system audio (%s); reopening it", qUtf8Printable(error.message));
        m_systemStream.reset();
    }
    error = {};
    if (!startSystemAudio(&error, CaptureErrorKind::SystemAudioFailed))
        reportSystemAudioFailure(CaptureErrorKind::SystemAudioFailed, error);
}

bool AudioCaptureManager::isSinkMonitor(const QString &sourceName)
{
    AudioBackendError error;
    const QList<AudioSourceDescription> sources = m_backend->sources(&error);
    if (error)
        return true; // unknown: leave the stream as it is
    return std::any_of(sources.cbegin(), sources.cend(), [&sourceName](const AudioSourceDescription &source) {
        return source.name == sourceName && source.isMonitor;
    });
}

bool AudioCaptureManager::serverStillThere()
{
    // Streams end when the server goes away too; that is the lost connection,
    // whichever of the two pieces of news arrives first.
    if (m_backend->isConnected())
        return true;
    handleConnectionLost(QStringLiteral("the audio server went away"));
    return false;
}

void AudioCaptureManager::handleConnectionLost(const QString &reason)
{
    if (m_isStarting) {
        m_lostDuringStart = true;
        return;
    }
    if (!m_isCapturing || m_awaitingServer)
        return;
    qCWarning(KelvrinLogger::audio, "Lost the connection to the audio server (%s); capture resumes when it is back",
              qUtf8Printable(reason));
    // The call goes on: the streams died with the connection, but the run, its
    // buffers and their clock stay for the server's return.
    m_awaitingServer = true;
    m_micRemovalPending = false;
    m_micRemovalGrace->stop();
    m_systemStream.reset();
    m_micStream.reset();
    publishMicrophoneSource();
    m_levels.mic.store(-1.0f);
    m_levels.system.store(-1.0f);
    setSystemLevel(0);
    setMicLevel(0);
    setCaptureError(CaptureErrorKind::ServerConnectionLost, AudioCaptureTexts::serverConnectionLost());
    // Told once nothing says sound still arrives.
    Q_EMIT isAwaitingServerChanged(true);
}

void AudioCaptureManager::resumeAfterServerReturn()
{
    if (!m_isCapturing || !m_awaitingServer || !m_backend->isConnected())
        return;
    qCInfo(KelvrinLogger::audio, "The audio server is back; resuming capture");
    setAwaitingServer(false);
    clearCaptureError({CaptureErrorKind::ServerConnectionLost});
    // As after a change of device: both channels follow on behind what was heard.
    handleConfigurationChange();
    followDefaultOutput();
}

void AudioCaptureManager::publishLevels()
{
    const float mic = m_levels.mic.exchange(-1.0f);
    const float system = m_levels.system.exchange(-1.0f);
    if (!m_isCapturing)
        return;
    if (mic >= 0)
        setMicLevel(mic);
    if (system >= 0)
        setSystemLevel(system);
}

ChannelBuffers AudioCaptureManager::getChannelBuffers() const
{
    return m_processor.getChannelBuffers();
}

void AudioCaptureManager::readChannels(std::int64_t micFrom, std::int64_t sysFrom, std::int64_t maxSamples,
                                       ChannelReads &out) const
{
    m_processor.readChannels(micFrom, sysFrom, maxSamples, out);
}

void AudioCaptureManager::setCapturing(bool capturing)
{
    if (m_isCapturing == capturing)
        return;
    m_isCapturing = capturing;
    Q_EMIT isCapturingChanged(capturing);
}

void AudioCaptureManager::setMicLevel(float level)
{
    if (m_micAudioLevel == level)
        return;
    m_micAudioLevel = level;
    Q_EMIT micAudioLevelChanged(level);
}

void AudioCaptureManager::setSystemLevel(float level)
{
    if (m_systemAudioLevel == level)
        return;
    m_systemAudioLevel = level;
    Q_EMIT systemAudioLevelChanged(level);
}

void AudioCaptureManager::setCaptureError(CaptureErrorKind kind, const QString &text)
{
    m_captureErrorKind = kind;
    if (m_captureError == text)
        return;
    m_captureError = text;
    Q_EMIT captureErrorChanged(text);
}

void AudioCaptureManager::dismissCaptureError()
{
    if (!m_captureError)
        return;
    m_captureError.reset();
    m_captureErrorKind = CaptureErrorKind::None;
    Q_EMIT captureErrorChanged(QString());
}

void AudioCaptureManager::clearCaptureError(std::initializer_list<CaptureErrorKind> kinds)
{
    if (!m_captureError || std::find(kinds.begin(), kinds.end(), m_captureErrorKind) == kinds.end())
        return;
    m_captureError.reset();
    m_captureErrorKind = CaptureErrorKind::None;
    Q_EMIT captureErrorChanged(QString());
}
