#include "TranscriptionManager.h"

#include "AudioArrivalNotifier.h"
#include "AudioBufferProvider.h"
#include "AudioOutputRoute.h"
#include "PulseAudioBackend.h"
#include "BackgroundRelease.h"
#include "CoachingPreset.h"
#include "CoroutineWake.h"
#include "HttpCall.h"
#include "KelvrinAPI.h"
#include "KelvrinAPIError.h"
#include "KelvrinLogger.h"
#include "NoopDiarizer.h"
#include "PcmStreamConverter.h"
#include "PocketSphinxRecognizer.h"
#include "RealtimeEndpoint.h"
#include "SpeakerDetector.h"
#include "SpeechRecognizer.h"
#include "SystemTranscriptionClock.h"
#include "TextMetrics.h"
#include "TextTrim.h"
#include "TranscriptLineCap.h"
#include "TranscriptFilters.h"
#include "TranscriptLine.h"
#include "UserDefaults.h"
#include "WavEncoder.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <cmath>
#include <limits>

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kNowhere = std::numeric_limits<std::int64_t>::max();

float rootMeanSquare(const std::vector<float> &samples)
{
    if (samples.empty())
        return 0.0f;
    double sum = 0.0;
    for (const float sample : samples)
        sum += double(sample) * double(sample);
    return float(std::sqrt(sum / double(samples.size())));
}

// Where a file-upload loop starts: the oldest audio either channel still holds.
std::int64_t oldestHeld(const ChannelReads &extents)
{
    const bool micEmpty = extents.mic.bufferStart == extents.mic.bufferEnd;
    const bool sysEmpty = extents.sys.bufferStart == extents.sys.bufferEnd;
    if (micEmpty == sysEmpty)
        return std::min(extents.mic.bufferStart, extents.sys.bufferStart);
    return micEmpty ? extents.sys.bufferStart : extents.mic.bufferStart;
}

// Copies [start, start + length) of both channels into zeroed windows; what a
// channel does not hold stays silent.
void fillWindow(const ChannelSlice &slice, std::int64_t start, std::vector<float> &window)
{
    std::fill(window.begin(), window.end(), 0.0f);
    const std::int64_t offset = slice.start - start;
    if (offset < 0 || offset >= std::int64_t(window.size()))
        return;
    const std::size_t count = std::min<std::size_t>(slice.samples.size(), window.size() - std::size_t(offset));
    std::copy_n(slice.samples.begin(), count, window.begin() + offset);
}

QByteArray wav16k(const std::vector<float> &samples24k)
{
    return WavEncoder::toWAVData(RealtimeTranscriptionService::resample24kTo16k(samples24k), 16000);
}

QStringList wordsOf(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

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
    // A credential still being minted waits on the backend: the client's end
    // aborts that call, and the run's coroutines finish here, finding the
    // manager gone.
    m_apiClient.reset();
    if (m_proactivePending)
        m_proactivePending->cancel();
    if (m_transcriptIdle)
        m_transcriptIdle->cancel();
    m_uploadCancel->cancel();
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

QCoro::Task<QString> TranscriptionManager::mintSecret(std::weak_ptr<KelvrinAPI> apiClient, TokenProvider tokenProvider,
                                                      QPointer<TranscriptionManager> self)
{
    std::optional<QString> token;
    if (tokenProvider)
        token = co_await tokenProvider();
    if (!token)
        throw KelvrinAPIError::unauthorized();
    std::shared_ptr<KelvrinAPI> client = apiClient.lock();
    if (!client)
        throw KelvrinAPIError::transport(HttpCall::cancelledDescription());
    const QString sessionId = gone(self) ? makeCoachingSessionId() : self->m_coachingSessionId;
    QCoro::Task<EphemeralSecret> minting = client->mintRealtimeSession(*token, sessionId);
    // Wait without keeping the client: its owner's end must be able to end the call.
    client.reset();
    const EphemeralSecret secret = co_await std::move(minting);
    co_return secret.value;
}

QCoro::Task<QString> TranscriptionManager::provideSecret(std::weak_ptr<KelvrinAPI> apiClient,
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
    m_apiClient = std::move(apiClient);
    RealtimeTranscriptionService::SecretProvider secrets =
        [client = std::weak_ptr<KelvrinAPI>(m_apiClient), tokenProvider, onUnauthorized, self] {
            return provideSecret(client, tokenProvider, onUnauthorized, self);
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
                    qCDebug(KelvrinLogger::transcription, "Realtime %s disconnected", name.constData());
                    break;
                case RealtimeConnectionState::Kind::Connecting:
                    qCDebug(KelvrinLogger::transcription, "Realtime %s connecting...", name.constData());
                    break;
                case RealtimeConnectionState::Kind::Connected:
                    qCDebug(KelvrinLogger::transcription, "Realtime %s connected", name.constData());
                    if (self && channel == TranscriptChannel::Mic)
                        self->setLastError(std::nullopt);
                    break;
                case RealtimeConnectionState::Kind::Error:
                    qCWarning(KelvrinLogger::transcription, "Realtime %s error: %s", name.constData(),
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
    // The line so far is kept to the character at the cap (which tells that
    // it was cut, and whether a cut between whole characters falls there: it
    // may be a pair); what comes after is not stored at all.
    const QString before = m_realtimeStreamingText.value(speaker);
    if (before.size() > TranscriptLineCap::characterLimit)
        return;
    const QString partial = before + delta.left(TranscriptLineCap::characterLimit + 2 - before.size());
    m_realtimeStreamingText.insert(speaker, partial);
    const QString line = TranscriptLine::compose(QDateTime::currentDateTime(), speaker, TranscriptLineCap::capped(partial));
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
    const QString trimmed = TranscriptLineCap::capped(TextTrim::whitespaceAndNewlines(text));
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
    qCDebug(KelvrinLogger::transcription, "Realtime completed [%s]", qPrintable(speaker));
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
        qCDebug(KelvrinLogger::transcription, "No coaching engine attached; proactive request skipped");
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
    const auto shift = [excess](auto &indices) {
        for (auto it = indices.begin(); it != indices.end();) {
            it.value() -= int(excess);
            if (it.value() < 0)
                it = indices.erase(it);
            else
                ++it;
        }
    };
    shift(m_realtimeLineIndex);
    shift(m_lastLineIndex);
    shift(m_cleanupLineIndex);
    if (m_localLiveLineIndex) {
        *m_localLiveLineIndex -= int(excess);
        if (*m_localLiveLineIndex < 0)
            m_localLiveLineIndex.reset();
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
    // A full transcript is tens of thousands of allocations: the contents are
    // taken out here and freed on a worker, so a panic hide never waits for it.
    BackgroundRelease::release(std::exchange(m_transcriptLines, {}), std::exchange(m_sentenceBuffers, {}),
                               std::exchange(m_previousTranscripts, {}), std::exchange(m_confirmedText, {}),
                               std::exchange(m_lastLineIndex, {}), std::exchange(m_lastOutputText, {}),
                               std::exchange(m_realtimeStreamingText, {}), std::exchange(m_realtimeLineIndex, {}));
    m_rollingContext.clear();
    m_localLiveLineIndex.reset();
    m_cleanupLineIndex.clear();
    m_chunkedLinesSinceClear = 0;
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
    // On-device recognition needs no remote service.
    if (!m_apiKey && !m_realtimeService && m_transcriptionMode != TranscriptionMode::Local)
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
    switch (m_transcriptionMode) {
    case TranscriptionMode::Batch:
        co_await batchTranscriptionLoop(audio, resetToken, cancel);
        break;
    case TranscriptionMode::Vad:
        co_await vadTranscriptionLoop(audio, resetToken, cancel);
        break;
    case TranscriptionMode::Local:
        co_await localTranscriptionLoop(audio, resetToken, generation, cancel);
        break;
    case TranscriptionMode::Realtime:
        co_await realtimeTranscriptionLoop(audio, resetToken, generation, cancel);
        break;
    }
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
    flushSentenceBuffers();
    // The utterance being spoken is ended, not dropped: its text is kept.
    if (m_recognizer)
        m_recognizer->endUtterance();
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
        qCWarning(KelvrinLogger::transcription, "Realtime service not configured");
        co_return;
    }

    std::optional<QString> micFailure;
    try {
        co_await mic->connect();
    } catch (const std::exception &error) {
        micFailure = describe(error);
    }
    if (micFailure) {
        qCWarning(KelvrinLogger::transcription, "Failed to connect Realtime API (mic): %s", qPrintable(*micFailure));
        if (!gone(self) && self->m_streamingGeneration == generation)
            self->showRunFailure(liveTranscriptionFailureMessage(*micFailure));
        co_return;
    }
    if (gone(self) || cancel->isCancelled())
        co_return;
    qCDebug(KelvrinLogger::transcription, "Realtime API connected (mic) - starting audio stream");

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
            qCDebug(KelvrinLogger::transcription, "Realtime API connected (system audio)");
        else
            qCWarning(KelvrinLogger::transcription,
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
    qCDebug(KelvrinLogger::transcription, "Streaming transcription started (%s) - chunk size: %lld samples",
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
                qCDebug(KelvrinLogger::transcription, "Audio chunks sent (%s): %lld", qPrintable(name),
                        qlonglong(chunkCount));
            readPosition = nextPosition;
            continue;
        }
        if (service->connectionState().isConnected()) {
            // The session is up but would not take this chunk: only it is lost.
            readPosition = nextPosition;
            continue;
        }

        qCWarning(KelvrinLogger::transcription, "%s realtime stream dropped; attempting reconnect (round %d/%d)",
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
        qCWarning(KelvrinLogger::transcription, "%s realtime stream gave up after %d failed reconnect rounds",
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
        qCWarning(KelvrinLogger::transcription, "%s reconnect attempt %d failed: %s", qPrintable(channelName), attempt,
                  qPrintable(*failure));
        message = liveTranscriptionFailureMessage(*failure);
        if (attempt == maxAttempts || cancel->isCancelled())
            co_return ReconnectResult{false, message};
    }
    co_return ReconnectResult{false, message.value_or(gaveUp)};
}

void TranscriptionManager::setGptCleanupEnabled(bool enabled)
{
    if (m_gptCleanupEnabled == enabled)
        return;
    m_gptCleanupEnabled = enabled;
    Q_EMIT gptCleanupEnabledChanged();
}

QString TranscriptionManager::whisperPrompt() const
{
    if (m_rollingContext.isEmpty())
        return m_asrContextHint;
    return m_asrContextHint + QStringLiteral(" Previous transcript: ") + TextMetrics::suffix(m_rollingContext, 500);
}

void TranscriptionManager::requestProactiveAdviceNow(const QString &transcript, const QString &selfLabel)
{
    Q_EMIT proactiveAdviceRequested(transcript, selfLabel);
    if (!m_proactiveHandler)
        return;
    auto handler = m_proactiveHandler;
    [](ProactiveAdviceHandler handler, QString transcript, QString selfLabel) -> QCoro::Task<void> {
        try {
            co_await handler(transcript, selfLabel);
        } catch (const std::exception &error) {
            qCWarning(KelvrinLogger::transcription, "Proactive request failed: %s", qPrintable(describe(error)));
        }
    }(std::move(handler), transcript, selfLabel);
}

// ---- On-device mode -------------------------------------------------------

SpeechRecognizer *TranscriptionManager::localRecognizer()
{
    // A recognizer that could not load is replaced: the model may be there now.
    if (m_recognizer && m_localRecognizerFailed)
        m_recognizer.reset();
    if (m_recognizer)
        return m_recognizer.get();
    m_localRecognizerFailed = false;
    m_recognizer = m_recognizerFactory ? m_recognizerFactory() : std::make_unique<PocketSphinxRecognizer>();
    if (!m_recognizer)
        return nullptr;
    // Results come from the recognizer's thread; they are queued to this one.
    connect(m_recognizer.get(), &SpeechRecognizer::partialResult, this,
            [this](quint64 tag, const QString &text) { updateLocalTranscript(tag, text, false); }, Qt::QueuedConnection);
    connect(m_recognizer.get(), &SpeechRecognizer::finalResult, this,
            [this](quint64 tag, const QString &text) { updateLocalTranscript(tag, text, true); }, Qt::QueuedConnection);
    const int token = m_resetToken;
    connect(m_recognizer.get(), &SpeechRecognizer::failed, this,
            [this, token](const QString &reason) {
                m_localRecognizerFailed = true;
                if (token == m_resetToken)
                    handleRecognizerFailure(reason);
            },
            Qt::QueuedConnection);
    m_recognizer->start();
    return m_recognizer.get();
}

void TranscriptionManager::handleRecognizerFailure(const QString &reason)
{
    qCWarning(KelvrinLogger::transcription, "On-device speech recognizer unavailable: %s", qPrintable(reason));
    setLastError(QStringLiteral("On-device speech recognizer unavailable: ") + reason);
}

void TranscriptionManager::updateLocalTranscript(quint64 tag, const QString &text, bool isFinal)
{
    // Results of audio heard before a clear never write.
    if (tag != quint64(m_resetToken))
        return;
    // A stop ends the utterance being spoken; its final text is still kept.
    if (!isFinal && !m_isTranscribing)
        return;
    if (isFinal)
        m_localSessionEnded = true;
    const QString trimmed = TranscriptLineCap::capped(TextTrim::whitespaceAndNewlines(text));
    if (trimmed.isEmpty()) {
        if (isFinal)
            m_localLiveLineIndex.reset();
        return;
    }
    const QString line = TranscriptLine::compose(QDateTime::currentDateTime(), m_selfSpeakerLabel, trimmed);
    if (m_localLiveLineIndex && *m_localLiveLineIndex < m_transcriptLines.size()) {
        m_transcriptLines[*m_localLiveLineIndex] = line;
    } else {
        m_localLiveLineIndex = int(m_transcriptLines.size());
        m_transcriptLines.append(line);
        trimTranscriptIfNeeded();
    }
    bumpTranscriptVersion();
    if (!isFinal)
        return;
    m_localLiveLineIndex.reset();
    if (m_isTranscribing)
        scheduleProactiveAdvisoryFromRealtime(m_selfSpeakerLabel, trimmed);
}

QCoro::Task<void> TranscriptionManager::localTranscriptionLoop(AudioBufferProvider *audio, int resetToken,
                                                               int generation, std::shared_ptr<CancellationFlag> cancel)
{
    Q_UNUSED(generation);
    QPointer<TranscriptionManager> self(this);
    const auto clock = m_clock;
    SpeechRecognizer *recognizer = localRecognizer();
    if (!recognizer)
        co_return;
    qCDebug(KelvrinLogger::transcription, "On-device transcription started");
    m_localSessionEnded = false;

    ChannelReads reads;
    // Audio captured before the loop started is never recognised.
    audio->readChannels(kNowhere, kNowhere, 0, reads);
    std::int64_t readPosition = reads.mic.bufferEnd;
    int loopToken = resetToken;
    // The microphone is one stream however it is cut into reads: converting
    // each read on its own would restart the 1.5-sample step at every cut.
    PcmStreamConverter converter;

    for (;;) {
        if (cancel->isCancelled() || gone(self) || self->m_localRecognizerFailed)
            co_return;
        if (self->m_resetToken != loopToken) {
            audio->readChannels(kNowhere, kNowhere, 0, reads);
            readPosition = reads.mic.bufferEnd;
            loopToken = self->m_resetToken;
            converter.reset();
            self->m_recognizer->cancelUtterance();
            continue;
        }
        if (self->m_localSessionEnded) {
            // One utterance ended; the next starts after a short pause, from
            // where feeding stopped.
            self->m_localSessionEnded = false;
            co_await clock->sleep(150ms, cancel);
            continue;
        }
        audio->readChannels(kNowhere, kNowhere, 0, reads);
        const std::int64_t start = reads.mic.bufferStart;
        const std::int64_t end = reads.mic.bufferEnd;
        std::int64_t position = std::max(readPosition, start);
        if (position > end)
            position = start; // capture restarted: indices began again at 0
        if (position != readPosition)
            converter.reset(); // a gap: what was held back belongs before it
        if (end - position < LocalMinFeedSamples) {
            readPosition = position;
            co_await clock->sleep(80ms, cancel);
            continue;
        }
        audio->readChannels(position, kNowhere, end - position, reads);
        self->m_recognizer->feed16k(converter.push(reads.mic.samples), quint64(loopToken));
        readPosition = reads.mic.end();
    }
}

// ---- Chunked mode ---------------------------------------------------------

namespace {

// One upload of a window; a failure gives an empty text, silently.
QCoro::Task<void> uploadWindow(std::shared_ptr<TranscriptionService> service, QByteArray wav, QString prompt,
                               QString label, std::shared_ptr<QList<QPair<QString, QString>>> results,
                               std::shared_ptr<CancellationFlag> cancel)
{
    QString text;
    try {
        text = co_await service->transcribe(std::move(wav), prompt, cancel);
    } catch (const std::exception &) {
        text.clear();
    }
    results->append({label, text});
}

} // namespace

QCoro::Task<void> TranscriptionManager::batchTranscriptionLoop(AudioBufferProvider *audio, int resetToken,
                                                               std::shared_ptr<CancellationFlag> cancel)
{
    QPointer<TranscriptionManager> self(this);
    const auto clock = m_clock;
    const QString micLabel = m_selfSpeakerLabel;
    qCDebug(KelvrinLogger::transcription, "Batch transcription started with LocalAgreement-2 (overlap: %ld%%)",
            long(OverlapRatio * 100));

    ChannelReads reads;
    audio->readChannels(kNowhere, kNowhere, 0, reads);
    std::int64_t readPosition = oldestHeld(reads);
    int loopToken = resetToken;
    std::vector<float> micWindow(BatchWindowSamples);
    std::vector<float> sysWindow(BatchWindowSamples);

    for (;;) {
        if (cancel->isCancelled() || gone(self))
            co_return;
        const int token = self->m_resetToken;
        audio->readChannels(kNowhere, kNowhere, 0, reads);
        const std::int64_t liveEnd = std::max(reads.mic.bufferEnd, reads.sys.bufferEnd);
        const std::int64_t heldStart = std::min(reads.mic.bufferStart, reads.sys.bufferStart);
        if (token != loopToken) {
            // A clear: the backlog is skipped, not transcribed.
            self->m_previousTranscripts.clear();
            self->m_confirmedText.clear();
            self->m_rollingContext.clear();
            readPosition = liveEnd;
            loopToken = token;
            continue;
        }
        if (liveEnd < readPosition)
            readPosition = heldStart; // capture restarted: indices began again at 0
        const std::int64_t windowStart = std::max(readPosition, heldStart);
        if (liveEnd - windowStart < BatchWindowSamples) {
            co_await clock->sleep(200ms, cancel);
            continue;
        }
        audio->readChannels(windowStart, windowStart, BatchWindowSamples, reads);
        fillWindow(reads.mic, windowStart, micWindow);
        fillWindow(reads.sys, windowStart, sysWindow);
        const float micRms = rootMeanSquare(micWindow);
        const float sysRms = rootMeanSquare(sysWindow);
        qCDebug(KelvrinLogger::transcription, "RMS - Mic: %s, Sys: %s, Threshold: %f",
                qPrintable(QString::number(micRms, 'f', 4)), qPrintable(QString::number(sysRms, 'f', 4)),
                double(SilenceThreshold));
        if (micRms < SilenceThreshold && sysRms < SilenceThreshold) {
            readPosition = windowStart + BatchWindowSamples;
            continue;
        }
        const QString prompt = self->whisperPrompt();
        const auto service = self->m_fallbackService;
        if (!service)
            co_return;
        // Both channels upload at once; texts are committed in the order the
        // uploads finish, after both have.
        auto results = std::make_shared<QList<QPair<QString, QString>>>();
        const auto uploadCancel = self->m_uploadCancel;
        std::optional<QCoro::Task<void>> micUpload;
        std::optional<QCoro::Task<void>> sysUpload;
        if (micRms >= SilenceThreshold)
            micUpload.emplace(uploadWindow(service, wav16k(micWindow), prompt, micLabel, results, uploadCancel));
        if (sysRms >= SilenceThreshold)
            sysUpload.emplace(uploadWindow(service, wav16k(sysWindow), prompt, TranscriptLine::participantLabel(),
                                           results, uploadCancel));
        if (micUpload)
            co_await *micUpload;
        if (sysUpload)
            co_await *sysUpload;
        // A stop keeps the window's texts; a clear drops them.
        if (gone(self))
            co_return;
        if (self->m_resetToken == loopToken)
            self->commitTranscriptionWithLocalAgreement(*results);
        readPosition = windowStart + BatchWindowSamples;
    }
}

void TranscriptionManager::commitTranscriptionWithLocalAgreement(const QList<QPair<QString, QString>> &results)
{
    for (const auto &[label, text] : results) {
        const QString filtered = TranscriptFilters::filterHallucinations(text);
        if (filtered.isEmpty())
            continue;
        if (!m_useLocalAgreement) {
            qCDebug(KelvrinLogger::transcription, "Direct output [%s]: %s", qPrintable(label), qPrintable(filtered));
            updateRollingContext(filtered);
            accumulateInSentenceBuffer(filtered, label);
            continue;
        }
        applyLocalAgreement(filtered, label, true);
    }
}

void TranscriptionManager::applyLocalAgreement(const QString &text, const QString &label, bool logMismatch)
{
    if (!m_useLocalAgreement) {
        qCDebug(KelvrinLogger::transcription, "VAD direct output [%s]: %s", qPrintable(label), qPrintable(text));
        updateRollingContext(text);
        accumulateInSentenceBuffer(text, label);
        return;
    }
    const QString previous = m_previousTranscripts.value(label);
    if (previous.isEmpty()) {
        m_previousTranscripts.insert(label, text);
        qCDebug(KelvrinLogger::transcription, "LocalAgreement [%s] PENDING: %s", qPrintable(label), qPrintable(text));
        return;
    }
    const QString agreed = TranscriptFilters::findAgreedText(previous, text);
    if (!agreed.isEmpty()) {
        const QString fresh = TranscriptFilters::removePrefix(m_confirmedText.value(label), agreed);
        if (!fresh.isEmpty()) {
            qCDebug(KelvrinLogger::transcription, "LocalAgreement [%s] CONFIRMED: %s", qPrintable(label),
                    qPrintable(fresh));
            m_confirmedText.insert(label, agreed);
            updateRollingContext(fresh);
            accumulateInSentenceBuffer(fresh, label);
        }
    } else if (logMismatch) {
        qCDebug(KelvrinLogger::transcription, "LocalAgreement [%s] NO MATCH: prev='%s' curr='%s'", qPrintable(label),
                qPrintable(previous), qPrintable(text));
    }
    m_previousTranscripts.insert(label, text);
}

// ---- Voice-activity mode --------------------------------------------------

void TranscriptionManager::resetVadDetector(const QString &micLabel)
{
    const QString participant = TranscriptLine::participantLabel();
    m_vadSpeechActive = {{micLabel, false}, {participant, false}};
    m_vadSilenceFrames = {{micLabel, 0}, {participant, 0}};
    m_vadAudioBuffer.clear();
    m_vadAudioBuffer.insert(micLabel, {});
    m_vadAudioBuffer.insert(participant, {});
}

QCoro::Task<void> TranscriptionManager::vadTranscriptionLoop(AudioBufferProvider *audio, int resetToken,
                                                             std::shared_ptr<CancellationFlag> cancel)
{
    QPointer<TranscriptionManager> self(this);
    const auto clock = m_clock;
    const QString micLabel = m_selfSpeakerLabel;
    const QString participant = TranscriptLine::participantLabel();
    qCDebug(KelvrinLogger::transcription, "VAD-based transcription started");

    ChannelReads reads;
    audio->readChannels(kNowhere, kNowhere, 0, reads);
    std::int64_t readPosition = oldestHeld(reads);
    int loopToken = resetToken;
    resetVadDetector(micLabel);
    std::vector<float> micFrame(VadFrameSamples);
    std::vector<float> sysFrame(VadFrameSamples);

    for (;;) {
        if (cancel->isCancelled() || gone(self))
            co_return;
        const int token = self->m_resetToken;
        audio->readChannels(kNowhere, kNowhere, 0, reads);
        const std::int64_t liveEnd = std::max(reads.mic.bufferEnd, reads.sys.bufferEnd);
        const std::int64_t heldStart = std::min(reads.mic.bufferStart, reads.sys.bufferStart);
        if (token != loopToken) {
            self->resetVadDetector(micLabel);
            readPosition = liveEnd;
            loopToken = token;
            continue;
        }
        if (liveEnd < readPosition)
            readPosition = heldStart; // capture restarted: indices began again at 0
        const std::int64_t frameStart = std::max(readPosition, heldStart);
        if (liveEnd - frameStart < VadFrameSamples) {
            co_await clock->sleep(20ms, cancel);
            continue;
        }
        audio->readChannels(frameStart, frameStart, VadFrameSamples, reads);
        fillWindow(reads.mic, frameStart, micFrame);
        fillWindow(reads.sys, frameStart, sysFrame);
        self->processVADFrame(micFrame, micLabel, SampleRate);
        self->processVADFrame(sysFrame, participant, SampleRate);
        readPosition = frameStart + VadFrameSamples;
    }
}

void TranscriptionManager::processVADFrame(const std::vector<float> &frame, const QString &label, int sampleRate)
{
    const float rms = rootMeanSquare(frame);
    const bool speech = rms >= VadSilenceThreshold;
    const int frameLength = int(sampleRate * 0.05);
    std::vector<float> &buffer = m_vadAudioBuffer[label];
    const auto buffered = qsizetype(buffer.size());
    if (speech || (frameLength > 0 && buffered % (qsizetype(frameLength) * 20) == 0))
        qCDebug(KelvrinLogger::transcription, "VAD [%s] RMS: %s threshold: %f isSpeech: %d bufferSize: %ld",
                qPrintable(label), qPrintable(QString::number(rms, 'f', 4)), double(VadSilenceThreshold), int(speech),
                long(buffered));
    bool active = m_vadSpeechActive.value(label, false);
    int silence = m_vadSilenceFrames.value(label, 0);
    const std::size_t openSize = std::size_t(frameLength) * VadMinSpeechFrames;
    bool commit = false;
    if (speech && active) {
        buffer.insert(buffer.end(), frame.begin(), frame.end());
        if (buffer.size() >= std::size_t(sampleRate * VadMaxSpeechSeconds)) {
            qCDebug(KelvrinLogger::transcription, "VAD [%s] MAX LENGTH - forcing commit", qPrintable(label));
            commit = true;
        } else {
            silence = 0;
        }
    } else if (speech) {
        buffer.insert(buffer.end(), frame.begin(), frame.end());
        if (buffer.size() >= openSize) {
            active = true;
            qCDebug(KelvrinLogger::transcription, "VAD [%s] Speech START - buffer: %ld samples", qPrintable(label),
                    long(buffer.size()));
        }
        silence = 0;
    } else if (active) {
        ++silence;
        buffer.insert(buffer.end(), frame.begin(), frame.end());
        if (silence >= VadMinSilenceFrames) {
            qCDebug(KelvrinLogger::transcription, "VAD [%s] Speech END (buffer: %ld samples)", qPrintable(label),
                    long(buffer.size()));
            commit = true;
        }
    } else if (!buffer.empty() && buffer.size() < openSize) {
        // Speech that did not last five frames is discarded.
        buffer.clear();
    }
    if (commit) {
        commitVADBuffer(buffer, label, sampleRate);
        buffer.clear();
        active = false;
        silence = 0;
    }
    m_vadSpeechActive.insert(label, active);
    m_vadSilenceFrames.insert(label, silence);
}

void TranscriptionManager::commitVADBuffer(const std::vector<float> &buffer, const QString &label, int sampleRate)
{
    const auto minimum = qsizetype(sampleRate * VadMinSegmentSeconds);
    const auto count = qsizetype(buffer.size());
    if (count < minimum) {
        qCDebug(KelvrinLogger::transcription, "VAD [%s] Buffer too short (%ld < %ld), skipping", qPrintable(label),
                long(count), long(minimum));
        return;
    }
    qCDebug(KelvrinLogger::transcription, "VAD [%s] Committing segment: %ldms", qPrintable(label),
            long(double(count) / double(sampleRate) * 1000));
    const QString prompt = whisperPrompt();
    auto service = m_fallbackService;
    if (!service)
        return;
    // The buffer is 24 kHz whatever the rate given.
    uploadVadSegment(RealtimeTranscriptionService::resample24kTo16k(buffer), label, prompt, m_resetToken,
                     std::move(service));
}

QCoro::Task<void> TranscriptionManager::uploadVadSegment(std::vector<float> samples16k, QString label, QString prompt,
                                                         int resetToken, std::shared_ptr<TranscriptionService> service)
{
    QPointer<TranscriptionManager> self(this);
    const auto cancel = m_uploadCancel;
    const QByteArray wav = WavEncoder::toWAVData(samples16k, 16000);
    QString text;
    std::optional<QString> failure;
    try {
        text = co_await service->transcribe(wav, prompt, cancel);
    } catch (const std::exception &error) {
        failure = describe(error);
    }
    if (failure) {
        qCWarning(KelvrinLogger::transcription, "VAD transcription error: %s", qPrintable(*failure));
        co_return;
    }
    // Uploads outlive a stop and keep their text; a clear drops it.
    if (gone(self) || self->m_resetToken != resetToken)
        co_return;
    const QString filtered = TranscriptFilters::filterHallucinations(text);
    if (!filtered.isEmpty())
        self->applyLocalAgreement(filtered, label, false);
}

// ---- Assembly of chunked text ---------------------------------------------

void TranscriptionManager::updateRollingContext(const QString &text)
{
    if (!m_rollingContext.isEmpty())
        m_rollingContext += QLatin1Char(' ');
    m_rollingContext += text;
    const QStringList words = wordsOf(m_rollingContext);
    if (words.size() > MaxContextWords)
        m_rollingContext = words.mid(words.size() - MaxContextWords).join(QLatin1Char(' '));
}

void TranscriptionManager::accumulateInSentenceBuffer(const QString &text, const QString &label)
{
    if (!m_useSentenceBuffering) {
        writeChunkedText(TextTrim::whitespaceAndNewlines(text), label);
        return;
    }
    QString buffer = m_sentenceBuffers.value(label);
    if (!buffer.isEmpty() && !buffer.endsWith(QLatin1Char(' ')))
        buffer += QLatin1Char(' ');
    buffer += TextTrim::spacesAndTabs(text);
    const QChar last = buffer.isEmpty() ? QChar() : buffer.back();
    const bool sentenceEnd = last == QLatin1Char('.') || last == QLatin1Char('!') || last == QLatin1Char('?');
    if (sentenceEnd || TextMetrics::characterCount(buffer) > 500) {
        m_sentenceBuffers.insert(label, QString());
        writeChunkedText(TextTrim::whitespaceAndNewlines(buffer), label);
        return;
    }
    m_sentenceBuffers.insert(label, buffer);
    qCDebug(KelvrinLogger::transcription, "Buffering [%s]: %s", qPrintable(label), qPrintable(buffer));
}

void TranscriptionManager::writeChunkedText(const QString &text, const QString &label)
{
    if (m_gptCleanupEnabled && m_apiKey && m_cleanupService) {
        cleanupThenAppend(text, label, *m_apiKey, m_resetToken);
        return;
    }
    appendTranscript(text, label);
}

void TranscriptionManager::flushSentenceBuffers()
{
    const auto buffers = m_sentenceBuffers;
    m_sentenceBuffers.clear();
    for (auto it = buffers.cbegin(); it != buffers.cend(); ++it) {
        const QString text = TextTrim::whitespaceAndNewlines(it.value());
        if (!text.isEmpty())
            appendTranscript(text, it.key());
    }
}

QCoro::Task<void> TranscriptionManager::cleanupThenAppend(QString text, QString label, QString apiKey, int resetToken)
{
    QPointer<TranscriptionManager> self(this);
    const auto service = m_cleanupService;
    const QString cleaned = co_await service->cleanup(text, apiKey, m_uploadCancel);
    if (gone(self) || self->m_resetToken != resetToken)
        co_return;
    self->appendTranscript(cleaned, label);
}

void TranscriptionManager::appendTranscript(const QString &given, const QString &label)
{
    const QString text = TranscriptLineCap::capped(given);
    const QDateTime now = QDateTime::currentDateTime();
    const QString normalized = TextTrim::whitespaceAndNewlines(text.toLower());
    std::optional<QString> rest;
    if (const auto last = m_lastOutputText.constFind(label); last != m_lastOutputText.cend()) {
        const QString lastNormalized = TextTrim::whitespaceAndNewlines(last->toLower());
        if (normalized == lastNormalized) {
            qCDebug(KelvrinLogger::transcription, "Skipping exact duplicate for [%s]: %s", qPrintable(label),
                    qPrintable(text));
            return;
        }
        if (lastNormalized.contains(normalized)) {
            qCDebug(KelvrinLogger::transcription, "Skipping contained duplicate for [%s]: %s", qPrintable(label),
                    qPrintable(text));
            return;
        }
        if (normalized.contains(lastNormalized)) {
            rest = TextTrim::whitespaceAndNewlines(TranscriptFilters::removePrefix(*last, text));
            if (rest->isEmpty()) {
                qCDebug(KelvrinLogger::transcription, "Skipping duplicate extension with no new text for [%s]: %s",
                        qPrintable(label), qPrintable(text));
                return;
            }
        } else {
            const QStringList lastWords = wordsOf(lastNormalized);
            const QStringList newWords = wordsOf(normalized);
            const QSet<QString> before(lastWords.cbegin(), lastWords.cend());
            const QSet<QString> current(newWords.cbegin(), newWords.cend());
            if (!before.isEmpty() && !current.isEmpty()) {
                const double shared = double(QSet<QString>(before).intersect(current).size());
                const double ratio = shared / double(std::max(before.size(), current.size()));
                if (ratio > 0.6) {
                    qCDebug(KelvrinLogger::transcription, "Skipping similar duplicate (%ld%%) for [%s]: %s",
                            long(ratio * 100), qPrintable(label), qPrintable(text));
                    return;
                }
            }
        }
    }
    const QString part = rest.value_or(text);
    const QString time = TranscriptLine::timeTag(now);
    const QString tag = QLatin1Char('[') + label + QStringLiteral("] ");

    if (const auto index = m_lastLineIndex.constFind(label);
        index != m_lastLineIndex.cend() && *index >= 0 && *index < m_transcriptLines.size()) {
        const int i = *index;
        const QString &line = m_transcriptLines[i];
        const qsizetype found = line.indexOf(tag);
        if (found >= 0) {
            QString existing = line.mid(found + tag.size());
            if (existing.size() <= 99) {
                while (!existing.isEmpty()
                       && (existing.back() == QLatin1Char('.') || existing.back() == QLatin1Char('!')
                           || existing.back() == QLatin1Char('?') || existing.back() == QLatin1Char(',')))
                    existing.chop(1);
                QString continuation = part;
                if (!continuation.isEmpty() && continuation[0].isUpper())
                    continuation[0] = continuation[0].toLower();
                const QString merged = TranscriptLineCap::capped(existing + QLatin1Char(' ') + continuation);
                const QString written = QLatin1Char('[') + time + QStringLiteral("] ") + tag + merged;
                m_transcriptLines[i] = written;
                m_lastOutputText.insert(label, merged);
                bumpTranscriptVersion();
                qCDebug(KelvrinLogger::transcription, "Merged: %s", qPrintable(merged));
                if (m_apiKey && m_cleanupService) {
                    const quint64 id = ++m_nextCleanupId;
                    m_cleanupLineIndex.insert(id, i);
                    cleanupMergedLine(merged, label, time, *m_apiKey, id, m_resetToken);
                }
                return;
            }
        }
    }

    m_transcriptLines.append(QLatin1Char('[') + time + QStringLiteral("] ") + tag + part);
    m_lastLineIndex.insert(label, int(m_transcriptLines.size() - 1));
    m_lastOutputText.insert(label, text);
    bumpTranscriptVersion();
    trimTranscriptIfNeeded();
    // Every third new line since the last clear asks for advice, also once
    // the transcript has reached its cap.
    if (++m_chunkedLinesSinceClear % 3 == 0) {
        const QString recent =
            m_transcriptLines.mid(std::max<qsizetype>(0, m_transcriptLines.size() - ProactiveContextLines))
                .join(QLatin1Char('\n'));
        requestProactiveAdviceNow(recent, m_selfSpeakerLabel);
    }
}

QCoro::Task<void> TranscriptionManager::cleanupMergedLine(QString merged, QString label, QString time, QString apiKey,
                                                          quint64 lineId, int resetToken)
{
    QPointer<TranscriptionManager> self(this);
    const auto service = m_cleanupService;
    const QString cleaned = TranscriptLineCap::capped(co_await service->cleanup(merged, apiKey, m_uploadCancel));
    if (gone(self))
        co_return;
    // A clear forgets the line; the cap follows it or drops it.
    const auto found = self->m_cleanupLineIndex.constFind(lineId);
    if (found == self->m_cleanupLineIndex.cend())
        co_return;
    const int index = *found;
    self->m_cleanupLineIndex.erase(found);
    if (self->m_resetToken != resetToken)
        co_return;
    const QString tag = QLatin1Char('[') + label + QStringLiteral("] ");
    const QString written = QLatin1Char('[') + time + QStringLiteral("] ") + tag + merged;
    // Only a line that still says what the merge wrote is rewritten.
    if (index >= 0 && index < self->m_transcriptLines.size()
        && self->m_transcriptLines[index] == written) {
        self->m_transcriptLines[index] = QLatin1Char('[') + time + QStringLiteral("] ") + tag + cleaned;
        self->m_lastOutputText.insert(label, cleaned);
        self->bumpTranscriptVersion();
    }
}
