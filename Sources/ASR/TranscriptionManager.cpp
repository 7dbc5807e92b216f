#include "TranscriptionManager.h"

#include "AudioArrivalNotifier.h"
#include "AudioBufferProvider.h"
#include "AudioOutputRoute.h"
#include "PulseAudioBackend.h"
#include "CoachingPreset.h"
#include "CoroutineWake.h"
#include "KelvrinAPI.h"
#include "KelvrinAPIError.h"
#include "KelvrinLogger.h"
#include "NoopDiarizer.h"
#include "RealtimeEndpoint.h"
#include "SpeakerDetector.h"
#include "SystemTranscriptionClock.h"
#include "TextTrim.h"
#include "TranscriptLine.h"
#include "UserDefaults.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <limits>

namespace {

const QString kAsrModeKey = QStringLiteral("asrMode");

QString channelName(TranscriptionManager::TranscriptChannel channel)
{
    return channel == TranscriptionManager::TranscriptChannel::Mic ? QStringLiteral("mic") : QStringLiteral("system");
}

QString describe(const std::exception &error)
{
    if (const auto *userFacing = dynamic_cast<const UserFacingError *>(&error))
        return userFacing->description();
    return QString::fromUtf8(error.what());
}

} // namespace

TranscriptionManager::TranscriptionManager(std::shared_ptr<AudioBackend> audioBackend, QObject *parent)
    : QObject(parent)
    , m_selfSpeakerLabel(CoachingPreset::general().selfSpeakerLabel)
    , m_pendingSelfSpeakerLabel(CoachingPreset::general().selfSpeakerLabel)
    , m_diarizer(std::make_unique<NoopDiarizer>())
    , m_asrContextHint(CoachingPreset::general().asrContextHint)
    , m_coachingSessionId(makeCoachingSessionId())
    , m_audioOutputRoute(std::make_unique<AudioOutputRoute>(audioBackend ? std::move(audioBackend)
                                                                         : std::make_shared<PulseAudioBackend>()))
    , m_clock(std::make_shared<SystemTranscriptionClock>())
{
}

TranscriptionManager::~TranscriptionManager()
{
    // Ends whatever still waits; the coroutines find the manager gone.
    m_destroying = true;
    if (m_runCancel) {
        m_runCancel->cancel();
        // A run still connecting waits on its sessions: closing them ends
        // those waits too.
        if (m_realtimeService)
            m_realtimeService->disconnect();
        if (m_systemRealtimeService)
            m_systemRealtimeService->disconnect();
    }
    if (m_proactivePending)
        m_proactivePending->cancel();
    if (m_transcriptIdle)
        m_transcriptIdle->cancel();
    // The wake-ups above (and those of a stopped run not yet delivered) would
    // only run on a later turn of the event loop, which may never come when
    // the application is closing: the coroutines would stay suspended and
    // their frames never be freed. Let them finish now.
    CoroutineWake::resumeQueued();
}

QString TranscriptionManager::makeCoachingSessionId()
{
    return QStringLiteral("coach_") + QUuid::createUuid().toString(QUuid::Id128).toLower();
}

QString TranscriptionManager::liveTranscriptionFailureMessage(const QString &reason)
{
    QString message = QStringLiteral("Live transcription unavailable — ") + reason;
    if (!message.endsWith(QLatin1Char('.')))
        message += QLatin1Char('.');
    return message + QStringLiteral(" Check your connection, then stop and start listening to reconnect.");
}

void TranscriptionManager::setLastError(const std::optional<QString> &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    Q_EMIT lastErrorChanged();
}

void TranscriptionManager::showRunFailure(const QString &message)
{
    m_runFailureShown = true;
    setLastError(message);
}

void TranscriptionManager::applyTranscriptionModePreference()
{
    const auto stored = UserDefaults::standard().string(kAsrModeKey);
    if (!stored)
        return;
    if (*stored == QLatin1String("batch"))
        m_transcriptionMode = TranscriptionMode::Batch;
    else if (*stored == QLatin1String("local"))
        m_transcriptionMode = TranscriptionMode::Local;
    else
        m_transcriptionMode = TranscriptionMode::Realtime;
}

QCoro::Task<QString> TranscriptionManager::mintSecret(std::shared_ptr<KelvrinAPI> apiClient, TokenProvider tokenProvider,
                                                      QPointer<TranscriptionManager> self)
{
    std::optional<QString> token;
    if (tokenProvider)
        token = co_await tokenProvider();
    if (!token)
        throw KelvrinAPIError::unauthorized();
    const QString sessionId = gone(self) ? makeCoachingSessionId() : self->m_coachingSessionId;
    const EphemeralSecret secret = co_await apiClient->mintRealtimeSession(*token, sessionId);
    co_return secret.value;
}

QCoro::Task<QString> TranscriptionManager::provideSecret(std::shared_ptr<KelvrinAPI> apiClient,
                                                         TokenProvider tokenProvider,
                                                         UnauthorizedHandler onUnauthorized,
                                                         QPointer<TranscriptionManager> self)
{
    std::optional<QString> secret;
    try {
        secret = co_await mintSecret(apiClient, tokenProvider, self);
    } catch (const KelvrinAPIError &error) {
        if (error.kind() != KelvrinAPIError::Kind::Unauthorized)
            throw;
    }
    if (secret)
        co_return *secret;
    // One renewal of the account, then one more try.
    bool renewed = false;
    if (onUnauthorized)
        renewed = co_await onUnauthorized();
    if (!renewed)
        throw KelvrinAPIError::unauthorized();
    const QString second = co_await mintSecret(apiClient, tokenProvider, self);
    co_return second;
}

void TranscriptionManager::configureProxy(std::shared_ptr<KelvrinAPI> apiClient, TokenProvider tokenProvider,
                                          UnauthorizedHandler onUnauthorized)
{
    const QPointer<TranscriptionManager> self(this);
    RealtimeTranscriptionService::SecretProvider secrets = [apiClient, tokenProvider, onUnauthorized, self] {
        return provideSecret(apiClient, tokenProvider, onUnauthorized, self);
    };
    m_apiKey.reset();
    const QUrl endpoint = RealtimeEndpoint::fromEnvironment();
    auto mic = std::make_shared<RealtimeTranscriptionService>(QString(), secrets, endpoint, m_clientTimings);
    auto system = std::make_shared<RealtimeTranscriptionService>(QString(), secrets, endpoint, m_clientTimings);
    m_fallbackService.reset();
    applyTranscriptionModePreference();
    if (m_transcriptionMode == TranscriptionMode::Batch || m_transcriptionMode == TranscriptionMode::Local) {
        m_transcriptionMode = TranscriptionMode::Realtime;
        UserDefaults::standard().setValue(kAsrModeKey, QStringLiteral("realtime"));
    }
    useRealtimeServices(std::move(mic), std::move(system));
}

void TranscriptionManager::useRealtimeServices(std::shared_ptr<RealtimeTranscribing> mic,
                                               std::shared_ptr<RealtimeTranscribing> system)
{
    m_realtimeService = std::move(mic);
    m_systemRealtimeService = std::move(system);
    if (m_realtimeService)
        wireRealtimeCallbacks(*m_realtimeService, TranscriptChannel::Mic);
    if (m_systemRealtimeService)
        wireRealtimeCallbacks(*m_systemRealtimeService, TranscriptChannel::System);
}

void TranscriptionManager::wireRealtimeCallbacks(RealtimeTranscribing &service, TranscriptChannel channel)
{
    QPointer<TranscriptionManager> self(this);
    // Sessions report synchronously from inside their own handling; the work
    // is carried over to a later turn of the event loop, in order.
    service.setOnTranscription([self, channel](const QString &text, const QString &tag) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(), [self, channel, text, tag] {
                if (self)
                    self->handleTranscript(channel, text, tag);
            },
            Qt::QueuedConnection);
    });
    service.setOnStateChange([self, channel](const RealtimeConnectionState &state) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(), [self, channel, state] {
                const QByteArray name = channelName(channel).toUtf8();
                switch (state.kind()) {
                case RealtimeConnectionState::Kind::Disconnected:
                    qCInfo(KelvrinLogger::transcription, "Realtime %s disconnected", name.constData());
                    break;
                case RealtimeConnectionState::Kind::Connecting:
                    qCInfo(KelvrinLogger::transcription, "Realtime %s connecting...", name.constData());
                    break;
                case RealtimeConnectionState::Kind::Connected:
                    qCInfo(KelvrinLogger::transcription, "Realtime %s connected", name.constData());
                    if (self && channel == TranscriptChannel::Mic)
                        self->setLastError(std::nullopt);
                    break;
                case RealtimeConnectionState::Kind::Error:
                    qCCritical(KelvrinLogger::transcription, "Realtime %s error: %s", name.constData(),
                               qPrintable(state.message()));
                    // This report is queued: it can land after the loop has
                    // already said why the run failed, and that message stays.
                    if (self && channel == TranscriptChannel::Mic && !self->m_runFailureShown)
                        self->setLastError(state.message());
                    break;
                }
            },
            Qt::QueuedConnection);
    });
}

void TranscriptionManager::handleTranscript(TranscriptChannel channel, const QString &text, const QString &tag)
{
    const QString speaker = channel == TranscriptChannel::System
        ? m_speakerRegistry.note(SpeakerCluster::participant())
        : m_selfSpeakerLabel;
    if (tag.isEmpty())
        appendRealtimeDelta(text, speaker);
    else
        appendRealtimeCompleted(text, speaker);
}

void TranscriptionManager::appendRealtimeDelta(const QString &delta, const QString &speaker)
{
    if (!m_isTranscribing)
        return;
    const QString partial = m_realtimeStreamingText.value(speaker) + delta;
    m_realtimeStreamingText.insert(speaker, partial);
    const QString line = TranscriptLine::compose(QDateTime::currentDateTime(), speaker, partial);
    const auto position = m_realtimeLineIndex.constFind(speaker);
    if (position != m_realtimeLineIndex.cend() && *position < m_transcriptLines.size()) {
        m_transcriptLines[*position] = line;
    } else {
        m_realtimeLineIndex.insert(speaker, int(m_transcriptLines.size()));
        m_transcriptLines.append(line);
        trimTranscriptIfNeeded();
    }
    bumpTranscriptVersion();
}

void TranscriptionManager::appendRealtimeCompleted(const QString &text, const QString &speaker)
{
    if (!m_isTranscribing)
        return;
    const QString trimmed = TextTrim::whitespaceAndNewlines(text);
    if (trimmed.isEmpty()) {
        m_realtimeStreamingText.remove(speaker);
        m_realtimeLineIndex.remove(speaker);
        return;
    }
    const QString line = TranscriptLine::compose(QDateTime::currentDateTime(), speaker, trimmed);
    const auto position = m_realtimeLineIndex.constFind(speaker);
    if (position != m_realtimeLineIndex.cend() && *position < m_transcriptLines.size()) {
        m_transcriptLines[*position] = line;
    } else {
        m_transcriptLines.append(line);
        trimTranscriptIfNeeded();
    }
    m_realtimeStreamingText.remove(speaker);
    m_realtimeLineIndex.remove(speaker);
    bumpTranscriptVersion();
    qCInfo(KelvrinLogger::transcription, "Realtime completed [%s]", qPrintable(speaker));
    scheduleProactiveAdvisoryFromRealtime(speaker, trimmed);
}

void TranscriptionManager::bumpTranscriptVersion()
{
    ++m_transcriptVersion;
    Q_EMIT transcriptVersionChanged();
    markTranscriptActive();
}

void TranscriptionManager::markTranscriptActive()
{
    if (!m_isTranscriptActive) {
        m_isTranscriptActive = true;
        Q_EMIT isTranscriptActiveChanged();
    }
    if (m_transcriptIdle)
        m_transcriptIdle->cancel();
    m_transcriptIdle = std::make_shared<CancellationFlag>();
    idleCountdown(m_transcriptIdle);
}

QCoro::Task<void> TranscriptionManager::idleCountdown(std::shared_ptr<CancellationFlag> cancel)
{
    QPointer<TranscriptionManager> self(this);
    auto clock = m_clock;
    co_await clock->sleep(m_idleAfter, cancel);
    if (gone(self) || cancel->isCancelled())
        co_return;
    if (self->m_isTranscriptActive) {
        self->m_isTranscriptActive = false;
        Q_EMIT self->isTranscriptActiveChanged();
    }
}

void TranscriptionManager::scheduleProactiveAdvisoryFromRealtime(const QString &speaker, const QString &text)
{
    ++m_realtimeSegmentsSinceAdvisory;
    const bool question = speaker != m_selfSpeakerLabel && text.contains(QLatin1Char('?'));
    if (!question && m_realtimeSegmentsSinceAdvisory < 3)
        return;
    m_realtimeSegmentsSinceAdvisory = 0;
    const QString transcript = m_transcriptLines.mid(std::max<qsizetype>(0, m_transcriptLines.size() - ProactiveContextLines))
                                   .join(QLatin1Char('\n'));
    if (m_proactivePending)
        m_proactivePending->cancel();
    m_proactivePending = std::make_shared<CancellationFlag>();
    proactiveRequest(transcript, m_selfSpeakerLabel, m_proactivePending);
}

QCoro::Task<void> TranscriptionManager::proactiveRequest(QString transcript, QString selfLabel,
                                                         std::shared_ptr<CancellationFlag> cancel)
{
    QPointer<TranscriptionManager> self(this);
    auto clock = m_clock;
    co_await clock->sleep(m_proactiveDelay, cancel);
    if (gone(self) || cancel->isCancelled())
        co_return;
    Q_EMIT self->proactiveAdviceRequested(transcript, selfLabel);
    auto handler = self->m_proactiveHandler;
    if (!handler) {
        qCInfo(KelvrinLogger::transcription, "No coaching engine attached; proactive request skipped");
        co_return;
    }
    try {
        co_await handler(transcript, selfLabel);
    } catch (const std::exception &error) {
        // The coaching engine reports its own failures; nothing to add here.
        qCWarning(KelvrinLogger::transcription, "Proactive request failed: %s", qPrintable(describe(error)));
    }
}

void TranscriptionManager::trimTranscriptIfNeeded()
{
    const qsizetype excess = m_transcriptLines.size() - MaxTranscriptLines;
    if (excess <= 0)
        return;
    m_transcriptLines.remove(0, excess);
    for (auto it = m_realtimeLineIndex.begin(); it != m_realtimeLineIndex.end();) {
        it.value() -= int(excess);
        if (it.value() < 0)
            it = m_realtimeLineIndex.erase(it);
        else
            ++it;
    }
}

void TranscriptionManager::clearInFlightRealtimePartial(TranscriptChannel channel)
{
    if (channel == TranscriptChannel::Mic) {
        m_realtimeStreamingText.remove(m_selfSpeakerLabel);
        m_realtimeLineIndex.remove(m_selfSpeakerLabel);
        return;
    }
    QSet<QString> labels;
    for (auto it = m_realtimeStreamingText.cbegin(); it != m_realtimeStreamingText.cend(); ++it)
        labels.insert(it.key());
    for (auto it = m_realtimeLineIndex.cbegin(); it != m_realtimeLineIndex.cend(); ++it)
        labels.insert(it.key());
    labels.remove(m_selfSpeakerLabel);
    for (const QString &label : std::as_const(labels)) {
        m_realtimeStreamingText.remove(label);
        m_realtimeLineIndex.remove(label);
    }
}

void TranscriptionManager::clearTranscript()
{
    m_transcriptLines.clear();
    m_realtimeStreamingText.clear();
    m_realtimeLineIndex.clear();
    m_realtimeSegmentsSinceAdvisory = 0;
    m_speakerRegistry.reset();
    if (m_isReconnecting) {
        m_isReconnecting = false;
        Q_EMIT isReconnectingChanged();
    }
    ++m_resetToken;
    bumpTranscriptVersion();
}

QString TranscriptionManager::getFullTranscriptWithSpeakers() const
{
    const auto map = SpeakerDetector::detectSpeakers(m_transcriptLines, m_selfSpeakerLabel);
    return SpeakerDetector::applyNames(m_transcriptLines.join(QLatin1Char('\n')), map, m_selfSpeakerLabel);
}

void TranscriptionManager::setSelfSpeakerLabel(const QString &label)
{
    const QString trimmed = TextTrim::spacesAndTabs(label);
    if (trimmed.isEmpty())
        return;
    m_pendingSelfSpeakerLabel = trimmed;
    if (!m_isTranscribing && m_selfSpeakerLabel != trimmed) {
        m_selfSpeakerLabel = trimmed;
        Q_EMIT selfSpeakerLabelChanged();
    }
}

void TranscriptionManager::renameSpeaker(const QString &clusterId, const QString &name)
{
    const auto renamed = m_speakerRegistry.rename(clusterId, name, {m_selfSpeakerLabel});
    if (!renamed)
        return;
    // Only the speaker tag changes: "[time] [old] words" becomes
    // "[time] [new] words", whatever the words say.
    const QString oldTag = QLatin1Char('[') + renamed->oldLabel + QStringLiteral("] ");
    const QString newTag = QLatin1Char('[') + renamed->newLabel + QStringLiteral("] ");
    for (QString &line : m_transcriptLines) {
        if (!line.startsWith(QLatin1Char('[')))
            continue;
        const qsizetype timeEnd = line.indexOf(QStringLiteral("] "));
        if (timeEnd < 0)
            continue;
        const qsizetype tagStart = timeEnd + 2;
        if (QStringView(line).mid(tagStart).startsWith(oldTag))
            line.replace(tagStart, oldTag.size(), newTag);
    }
    if (const auto position = m_realtimeLineIndex.constFind(renamed->oldLabel); position != m_realtimeLineIndex.cend()) {
        const int index = *position;
        m_realtimeLineIndex.remove(renamed->oldLabel);
        if (!m_realtimeLineIndex.contains(renamed->newLabel))
            m_realtimeLineIndex.insert(renamed->newLabel, index);
    }
    if (const auto partial = m_realtimeStreamingText.constFind(renamed->oldLabel);
        partial != m_realtimeStreamingText.cend()) {
        const QString text = *partial;
        m_realtimeStreamingText.remove(renamed->oldLabel);
        if (!m_realtimeStreamingText.contains(renamed->newLabel))
            m_realtimeStreamingText.insert(renamed->newLabel, text);
    }
    bumpTranscriptVersion();
}

bool TranscriptionManager::routeIsSpeakers() const
{
    return m_routeProbe ? m_routeProbe() : m_audioOutputRoute->routeIsSpeakers();
}

void TranscriptionManager::startTranscribing(AudioBufferProvider *audio)
{
    if (m_isTranscribing)
        return;
    if (!m_apiKey && !m_realtimeService)
        return;
    m_coachingSessionId = makeCoachingSessionId();
    Q_EMIT coachingSessionIdChanged();
    if (m_selfSpeakerLabel != m_pendingSelfSpeakerLabel) {
        m_selfSpeakerLabel = m_pendingSelfSpeakerLabel;
        Q_EMIT selfSpeakerLabelChanged();
    }
    m_isTranscribing = true;
    Q_EMIT isTranscribingChanged();
    m_runFailureShown = false;
    setLastError(std::nullopt);
    if (m_isReconnecting) {
        m_isReconnecting = false;
        Q_EMIT isReconnectingChanged();
    }
    const int generation = ++m_streamingGeneration;
    m_runCancel = std::make_shared<CancellationFlag>();
    runTranscription(audio, m_resetToken, generation, m_runCancel);
}

QCoro::Task<void> TranscriptionManager::runTranscription(AudioBufferProvider *audio, int resetToken, int generation,
                                                         std::shared_ptr<CancellationFlag> cancel)
{
    QPointer<TranscriptionManager> self(this);
    // Only the realtime stream is built here; every stored mode resolves to it
    // once the backend is configured.
    co_await realtimeTranscriptionLoop(audio, resetToken, generation, cancel);
    if (!gone(self) && self->m_streamingGeneration == generation && self->m_isTranscribing) {
        self->m_isTranscribing = false;
        Q_EMIT self->isTranscribingChanged();
    }
}

void TranscriptionManager::stopTranscribing()
{
    ++m_streamingGeneration;
    if (m_runCancel) {
        m_runCancel->cancel();
        m_runCancel.reset();
    }
    if (m_isTranscribing) {
        m_isTranscribing = false;
        Q_EMIT isTranscribingChanged();
    }
    if (m_isReconnecting) {
        m_isReconnecting = false;
        Q_EMIT isReconnectingChanged();
    }
    m_realtimeStreamingText.clear();
    m_realtimeLineIndex.clear();
    if (m_proactivePending) {
        m_proactivePending->cancel();
        m_proactivePending.reset();
    }
    m_realtimeSegmentsSinceAdvisory = 0;
    // Disconnect now rather than later: a start right after this stop must
    // find its sessions free, and the old run's loops never touch them again.
    if (m_realtimeService)
        m_realtimeService->disconnect();
    if (m_systemRealtimeService)
        m_systemRealtimeService->disconnect();
}

QCoro::Task<void> TranscriptionManager::realtimeTranscriptionLoop(AudioBufferProvider *audio, int resetToken,
                                                                  int generation,
                                                                  std::shared_ptr<CancellationFlag> cancel)
{
    QPointer<TranscriptionManager> self(this);
    const auto mic = m_realtimeService;
    const auto system = m_systemRealtimeService;
    if (!mic) {
        qCCritical(KelvrinLogger::transcription, "Realtime service not configured");
        co_return;
    }

    std::optional<QString> micFailure;
    try {
        co_await mic->connect();
    } catch (const std::exception &error) {
        micFailure = describe(error);
    }
    if (micFailure) {
        qCCritical(KelvrinLogger::transcription, "Failed to connect Realtime API (mic): %s", qPrintable(*micFailure));
        if (!gone(self) && self->m_streamingGeneration == generation)
            self->showRunFailure(liveTranscriptionFailureMessage(*micFailure));
        co_return;
    }
    if (gone(self) || cancel->isCancelled())
        co_return;
    qCInfo(KelvrinLogger::transcription, "Realtime API connected (mic) - starting audio stream");

    bool systemConnected = false;
    if (system) {
        std::optional<QString> systemFailure;
        try {
            co_await system->connect();
            systemConnected = true;
        } catch (const std::exception &error) {
            systemFailure = describe(error);
        }
        if (systemConnected)
            qCInfo(KelvrinLogger::transcription, "Realtime API connected (system audio)");
        else
            qCCritical(KelvrinLogger::transcription,
                       "System-audio realtime stream unavailable, continuing mic-only: %s",
                       qPrintable(*systemFailure));
    }
    if (gone(self) || cancel->isCancelled())
        co_return;

    auto micLoop = self->streamingLoop(audio, resetToken, mic, TranscriptChannel::Mic, generation, cancel);
    std::optional<QCoro::Task<void>> systemLoop;
    if (systemConnected)
        systemLoop.emplace(self->streamingLoop(audio, resetToken, system, TranscriptChannel::System, generation, cancel));
    co_await micLoop;
    if (systemLoop)
        co_await *systemLoop;
}

QCoro::Task<void> TranscriptionManager::streamingLoop(AudioBufferProvider *audio, int resetToken,
                                                      std::shared_ptr<RealtimeTranscribing> service,
                                                      TranscriptChannel channel, int generation,
                                                      std::shared_ptr<CancellationFlag> cancel)
{
    QPointer<TranscriptionManager> self(this);
    const auto clock = m_clock;
    const auto pollInterval = m_pollInterval;
    const bool isMic = channel == TranscriptChannel::Mic;
    const QString name = channelName(channel);
    const QPointer<AudioArrivalNotifier> arrivals = audio->arrivalNotifier();
    constexpr std::int64_t chunkSize = ChunkSamples;
    constexpr std::int64_t nowhere = std::numeric_limits<std::int64_t>::max();
    // The microphone reads the system audio around its chunk for the bleed
    // gate: one window before and one after.
    const std::int64_t readLength = isMic ? 3 * chunkSize : chunkSize;

    ChannelReads reads;
    const auto readAt = [&](std::int64_t position) {
        if (isMic)
            audio->readChannels(position, position - chunkSize, readLength, reads);
        else
            audio->readChannels(nowhere, position, readLength, reads);
        return isMic ? &reads.mic : &reads.sys;
    };

    // Audio captured before the loop started is never sent.
    std::int64_t readPosition = readAt(nowhere)->bufferEnd;
    qCInfo(KelvrinLogger::transcription, "Streaming transcription started (%s) - chunk size: %lld samples",
           qPrintable(name), qlonglong(chunkSize));
    int loopResetToken = resetToken;
    qint64 chunkCount = 0;
    int failedRounds = 0;
    BleedGate gate;

    for (;;) {
        // A stopped run has already disconnected its sessions, and a newer run
        // may be using them: from here on this loop leaves them alone.
        if (cancel->isCancelled() || gone(self))
            co_return;
        const int currentToken = self->m_resetToken;
        const bool speakers = self->routeIsSpeakers();

        const ChannelSlice *slice = readAt(readPosition);
        const std::int64_t start = slice->bufferStart;
        const std::int64_t end = slice->bufferEnd;
        if (currentToken != loopResetToken) {
            readPosition = end;
            gate.reset();
            loopResetToken = currentToken;
            continue;
        }
        std::int64_t position = std::max(readPosition, start);
        if (position > end)
            position = start; // capture restarted: indices began again at 0
        if (end - position < chunkSize) {
            readPosition = position;
            // Wait for the channel's next block where the provider announces
            // blocks (no timer per channel), else look again shortly.
            if (arrivals)
                co_await nextArrival(arrivals, isMic ? AudioChannel::Microphone : AudioChannel::System, cancel);
            else
                co_await clock->sleep(pollInterval, cancel);
            continue;
        }
        if (slice->start != position)
            slice = readAt(position);
        if (slice->start != position || std::int64_t(slice->samples.size()) < chunkSize)
            continue; // the buffer moved between the two reads; look again

        std::vector<float> chunk(slice->samples.begin(), slice->samples.begin() + chunkSize);
        ++chunkCount;
        if (isMic)
            gate.process(chunk, position, reads.sys.samples, reads.sys.start, speakers);
        const std::int64_t nextPosition = position + chunkSize;

        bool sent = false;
        try {
            co_await service->sendAudio(std::move(chunk), SampleRate);
            sent = true;
        } catch (const std::exception &) {
        }
        if (cancel->isCancelled() || gone(self))
            co_return;
        if (sent) {
            if (chunkCount % 50 == 0)
                qCInfo(KelvrinLogger::transcription, "Audio chunks sent (%s): %lld", qPrintable(name),
                       qlonglong(chunkCount));
            readPosition = nextPosition;
            continue;
        }
        if (service->connectionState().isConnected()) {
            // The session is up but would not take this chunk: only it is lost.
            readPosition = nextPosition;
            continue;
        }

        qCCritical(KelvrinLogger::transcription, "%s realtime stream dropped; attempting reconnect (round %d/%d)",
                   qPrintable(name), failedRounds + 1, MaxFailedRounds);
        if (self->m_streamingGeneration == generation && !self->m_isReconnecting) {
            self->m_isReconnecting = true;
            Q_EMIT self->isReconnectingChanged();
        }
        const ReconnectResult result =
            co_await self->attemptRealtimeReconnect(service, name, ReconnectAttempts, cancel);
        if (cancel->isCancelled() || gone(self))
            co_return;
        readPosition = nextPosition;
        if (result.reconnected) {
            failedRounds = 0;
            if (self->m_streamingGeneration == generation) {
                if (self->m_isReconnecting) {
                    self->m_isReconnecting = false;
                    Q_EMIT self->isReconnectingChanged();
                }
                self->clearInFlightRealtimePartial(channel);
            }
            continue;
        }
        ++failedRounds;
        if (failedRounds < MaxFailedRounds) {
            co_await clock->sleep(failedRounds == 1 ? std::chrono::seconds(5) : std::chrono::seconds(30), cancel);
            continue;
        }
        qCCritical(KelvrinLogger::transcription, "%s realtime stream gave up after %d failed reconnect rounds",
                   qPrintable(name), failedRounds);
        if (self->m_streamingGeneration == generation) {
            if (self->m_isReconnecting) {
                self->m_isReconnecting = false;
                Q_EMIT self->isReconnectingChanged();
            }
            if (isMic && result.failureMessage)
                self->showRunFailure(*result.failureMessage);
        }
        service->disconnect();
        co_return;
    }
}

QCoro::Task<void> TranscriptionManager::nextArrival(QPointer<AudioArrivalNotifier> arrivals, AudioChannel channel,
                                                    std::shared_ptr<CancellationFlag> cancel)
{
    if (!arrivals || cancel->isCancelled())
        co_return;
    CoroutineWake wake;
    QObject scope; // ends the hooks once this wait is over
    QObject::connect(arrivals.data(), &AudioArrivalNotifier::arrived, &scope, [wake, channel](AudioChannel from) {
        if (from == channel)
            wake.fire();
    });
    QObject::connect(arrivals.data(), &QObject::destroyed, &scope, [wake] { wake.fire(); });
    QObject::connect(cancel.get(), &CancellationFlag::cancelled, &scope, [wake] { wake.fire(); });
    co_await wake;
}

QCoro::Task<TranscriptionManager::ReconnectResult>
TranscriptionManager::attemptRealtimeReconnect(std::shared_ptr<RealtimeTranscribing> service, QString channelName,
                                               int maxAttempts, std::shared_ptr<CancellationFlag> cancel)
{
    const auto clock = m_clock;
    const QString gaveUp = liveTranscriptionFailureMessage(QStringLiteral("couldn't reconnect."));
    if (cancel->isCancelled())
        co_return ReconnectResult{false, gaveUp};
    std::optional<QString> message;
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        service->disconnect();
        co_await clock->sleep(std::chrono::milliseconds(500 * attempt), cancel);
        // Never connect a session a stop has taken back.
        if (cancel->isCancelled())
            co_return ReconnectResult{false, message.value_or(gaveUp)};
        std::optional<QString> failure;
        try {
            co_await service->connect();
        } catch (const std::exception &error) {
            failure = describe(error);
        }
        if (!failure) {
            qCInfo(KelvrinLogger::transcription, "%s realtime stream reconnected (attempt %d)", qPrintable(channelName),
                   attempt);
            co_return ReconnectResult{true, std::nullopt};
        }
        qCCritical(KelvrinLogger::transcription, "%s reconnect attempt %d failed: %s", qPrintable(channelName), attempt,
                   qPrintable(*failure));
        message = liveTranscriptionFailureMessage(*failure);
        if (attempt == maxAttempts || cancel->isCancelled())
            co_return ReconnectResult{false, message};
    }
    co_return ReconnectResult{false, message.value_or(gaveUp)};
}
