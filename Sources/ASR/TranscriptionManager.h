#pragma once

#include "AudioChannel.h"
#include "BleedGate.h"
#include "CancellationFlag.h"
#include "Diarizer.h"
#include "RealtimeTranscribing.h"
#include "RealtimeTranscriptionService.h"
#include "SpeakerRegistry.h"
#include "TranscriptCleanupService.h"
#include "TranscriptionClock.h"
#include "TranscriptionService.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AudioArrivalNotifier;
class AudioBackend;
class AudioBufferProvider;
class AudioOutputRoute;
class KelvrinAPI;
class SpeechRecognizer;

// The hub of transcription: runs one transcription run at a time, builds the
// labelled live transcript, keeps speaker names, and hands completed segments
// to the proactive-advice trigger. A run streams both channels to their
// realtime sessions; the other modes (file uploads in 2 s windows or per
// voice-activity segment, on-device recognition of the microphone) are
// selected only by setting the mode directly. Main thread only; every step of
// a run checks the run's generation, so a stopped run never writes, and work
// begun before a transcript clear never writes after it.
class TranscriptionManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(bool isReconnecting READ isReconnecting NOTIFY isReconnectingChanged)
    Q_PROPERTY(int transcriptVersion READ transcriptVersion NOTIFY transcriptVersionChanged)
    Q_PROPERTY(bool isTranscriptActive READ isTranscriptActive NOTIFY isTranscriptActiveChanged)
    Q_PROPERTY(QString selfSpeakerLabel READ selfSpeakerLabel NOTIFY selfSpeakerLabelChanged)
    Q_PROPERTY(QString coachingSessionId READ coachingSessionId NOTIFY coachingSessionIdChanged)

public:
    enum class TranscriptionMode { Batch, Vad, Realtime, Local };
    enum class TranscriptChannel { Mic, System };

    // Returns the account's bearer credential; none while signed out.
    using TokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;
    // Renews the account; returns whether a credential is available now.
    using UnauthorizedHandler = std::function<QCoro::Task<bool>()>;
    // The coaching engine's proactive request: (last transcript lines, own label).
    using ProactiveAdviceHandler = std::function<QCoro::Task<void>(QString transcript, QString selfLabel)>;
    // Stands in for the output-route tracker (tests).
    using RouteProbe = std::function<bool()>;
    // Makes the on-device recognizer, the first time a run needs it.
    using RecognizerFactory = std::function<std::unique_ptr<SpeechRecognizer>()>;

    struct ReconnectResult {
        bool reconnected = false;
        std::optional<QString> failureMessage;
    };

    static constexpr int SampleRate = 24000;
    static constexpr int StreamingChunkMs = 100;
    static constexpr int ChunkSamples = SampleRate * StreamingChunkMs / 1000;
    static constexpr int MaxTranscriptLines = 10000;
    static constexpr int ReconnectAttempts = 3;
    static constexpr int MaxFailedRounds = 3;
    static constexpr int ProactiveContextLines = 40;
    static constexpr int MaxContextWords = 200;
    // Chunked mode: 2 s windows, uploaded when their RMS reaches the threshold.
    static constexpr int BatchWindowSamples = 48000;
    static constexpr float SilenceThreshold = 0.01f;
    static constexpr double OverlapRatio = 0.0;
    // Voice-activity mode: 50 ms frames.
    static constexpr int VadFrameSamples = 1200;
    static constexpr float VadSilenceThreshold = 0.005f;
    static constexpr int VadMinSpeechFrames = 5;
    static constexpr int VadMinSilenceFrames = 2;
    static constexpr double VadMaxSpeechSeconds = 10.0;
    static constexpr double VadMinSegmentSeconds = 0.25;
    // On-device mode: the smallest feed, and the pause between utterances.
    static constexpr int LocalMinFeedSamples = 1600;

    // The audio server backs the output-route tracker of the bleed gate; by
    // default a connection of its own to the PulseAudio server.
    explicit TranscriptionManager(std::shared_ptr<AudioBackend> audioBackend = {}, QObject *parent = nullptr);
    ~TranscriptionManager() override;

    // Creates the two realtime sessions, each minting its credential through
    // the backend per connect; an unauthorized answer renews the account once.
    void configureProxy(std::shared_ptr<KelvrinAPI> apiClient, TokenProvider tokenProvider,
                        UnauthorizedHandler onUnauthorized);
    // Uses the given sessions instead (the microphone's is required to run).
    void useRealtimeServices(std::shared_ptr<RealtimeTranscribing> mic, std::shared_ptr<RealtimeTranscribing> system);

    // `audio` must outlive the run (the capture manager lives as long as the app).
    void startTranscribing(AudioBufferProvider *audio);
    void stopTranscribing();
    void clearTranscript();
    void setSelfSpeakerLabel(const QString &label);
    void renameSpeaker(const QString &clusterId, const QString &name);
    QString getFullTranscriptWithSpeakers() const;

    // The alternative modes. The shipped wiring never sets them: configuring
    // the backend resolves every stored mode to realtime.
    void setTranscriptionMode(TranscriptionMode mode) { m_transcriptionMode = mode; }
    void setFallbackService(std::shared_ptr<TranscriptionService> service) { m_fallbackService = std::move(service); }
    std::shared_ptr<TranscriptionService> fallbackService() const { return m_fallbackService; }
    // The key of the direct services; with it a run needs no realtime session.
    void setApiKey(std::optional<QString> key) { m_apiKey = std::move(key); }
    std::optional<QString> apiKey() const { return m_apiKey; }
    void setCleanupService(std::shared_ptr<TranscriptCleanupService> service) { m_cleanupService = std::move(service); }
    bool gptCleanupEnabled() const { return m_gptCleanupEnabled; }
    void setGptCleanupEnabled(bool enabled);
    void setUseLocalAgreement(bool on) { m_useLocalAgreement = on; }
    void setUseSentenceBuffering(bool on) { m_useSentenceBuffering = on; }
    void setRecognizerFactory(RecognizerFactory factory) { m_recognizerFactory = std::move(factory); }

    // The prompt of an upload: the context hint, then the end of what was said.
    QString whisperPrompt() const;
    const QString &rollingContext() const { return m_rollingContext; }
    std::optional<int> localLiveLineIndex() const { return m_localLiveLineIndex; }

    // One voice-activity frame of one speaker through the detector; a finished
    // segment is handed to commitVADBuffer.
    void processVADFrame(const std::vector<float> &frame, const QString &label, int sampleRate);
    // Uploads a finished segment (not awaited); shorter than 250 ms is dropped.
    void commitVADBuffer(const std::vector<float> &buffer, const QString &label, int sampleRate);
    // Commits the (speaker label, raw text) results of one chunked window.
    void commitTranscriptionWithLocalAgreement(const QList<QPair<QString, QString>> &results);
    // Writes one accepted text of the file-upload modes: repeats are dropped,
    // a continuation of a short line is merged into it, a new line every third
    // time asks for advice.
    void appendTranscript(const QString &text, const QString &label);

    void setProactiveAdviceHandler(ProactiveAdviceHandler handler) { m_proactiveHandler = std::move(handler); }
    void setRouteProbe(RouteProbe probe) { m_routeProbe = std::move(probe); }

    // Time: every wait goes through this clock; the delays are adjustable.
    void setClock(std::shared_ptr<TranscriptionClock> clock) { m_clock = std::move(clock); }
    void setProactiveDelay(std::chrono::milliseconds delay) { m_proactiveDelay = delay; }
    void setRealtimeClientTimings(RealtimeTranscriptionService::Timings timings) { m_clientTimings = timings; }

    bool isTranscribing() const { return m_isTranscribing; }
    std::optional<QString> lastError() const { return m_lastError; }
    void setLastError(const std::optional<QString> &error);
    bool isReconnecting() const { return m_isReconnecting; }
    int transcriptVersion() const { return m_transcriptVersion; }
    bool isTranscriptActive() const { return m_isTranscriptActive; }
    QString selfSpeakerLabel() const { return m_selfSpeakerLabel; }
    QString pendingSelfSpeakerLabel() const { return m_pendingSelfSpeakerLabel; }
    QString coachingSessionId() const { return m_coachingSessionId; }
    QString asrContextHint() const { return m_asrContextHint; }
    void setAsrContextHint(const QString &hint) { m_asrContextHint = hint; }
    TranscriptionMode transcriptionMode() const { return m_transcriptionMode; }
    const QStringList &transcriptLines() const { return m_transcriptLines; }
    SpeakerRegistry &speakerRegistry() { return m_speakerRegistry; }
    const AudioOutputRoute &audioOutputRoute() const { return *m_audioOutputRoute; }
    const Diarizer &diarizer() const { return *m_diarizer; }
    std::shared_ptr<RealtimeTranscribing> realtimeService() const { return m_realtimeService; }
    std::shared_ptr<RealtimeTranscribing> systemRealtimeService() const { return m_systemRealtimeService; }
    int streamingGeneration() const { return m_streamingGeneration; }
    int resetToken() const { return m_resetToken; }

    // "coach_" and 32 lower-case hexadecimal digits.
    static QString makeCoachingSessionId();
    // "Live transcription unavailable — <reason> <how to recover>"
    static QString liveTranscriptionFailureMessage(const QString &reason);

Q_SIGNALS:
    void isTranscribingChanged();
    void gptCleanupEnabledChanged();
    void lastErrorChanged();
    void isReconnectingChanged();
    void transcriptVersionChanged();
    void isTranscriptActiveChanged();
    void selfSpeakerLabelChanged();
    void coachingSessionIdChanged();
    // A proactive request has just been handed to the coaching engine.
    void proactiveAdviceRequested(const QString &transcript, const QString &selfLabel);

private:
    static QCoro::Task<QString> mintSecret(std::weak_ptr<KelvrinAPI> apiClient, TokenProvider tokenProvider,
                                           QPointer<TranscriptionManager> self);
    static QCoro::Task<QString> provideSecret(std::weak_ptr<KelvrinAPI> apiClient, TokenProvider tokenProvider,
                                              UnauthorizedHandler onUnauthorized, QPointer<TranscriptionManager> self);
    // The loop's own account of why the run (or its microphone channel)
    // failed; later connection reports of that run no longer replace it.
    void showRunFailure(const QString &message);
    void applyTranscriptionModePreference();
    void wireRealtimeCallbacks(RealtimeTranscribing &service, TranscriptChannel channel);
    void handleTranscript(TranscriptChannel channel, const QString &text, const QString &tag);
    void appendRealtimeDelta(const QString &delta, const QString &speaker);
    void appendRealtimeCompleted(const QString &text, const QString &speaker);
    void scheduleProactiveAdvisoryFromRealtime(const QString &speaker, const QString &text);
    void trimTranscriptIfNeeded();
    void requestProactiveAdviceNow(const QString &transcript, const QString &selfLabel);
    void updateLocalTranscript(quint64 tag, const QString &text, bool isFinal);
    void handleRecognizerFailure(const QString &reason);
    SpeechRecognizer *localRecognizer();

    void applyLocalAgreement(const QString &text, const QString &label, bool logMismatch);
    void updateRollingContext(const QString &text);
    void accumulateInSentenceBuffer(const QString &text, const QString &label);
    void writeChunkedText(const QString &text, const QString &label);
    void flushSentenceBuffers();
    void resetVadDetector(const QString &micLabel);
    void clearInFlightRealtimePartial(TranscriptChannel channel);
    void bumpTranscriptVersion();
    void markTranscriptActive();
    bool routeIsSpeakers() const;

    QCoro::Task<void> runTranscription(AudioBufferProvider *audio, int resetToken, int generation,
                                       std::shared_ptr<CancellationFlag> cancel);
    QCoro::Task<void> realtimeTranscriptionLoop(AudioBufferProvider *audio, int resetToken, int generation,
                                                std::shared_ptr<CancellationFlag> cancel);
    QCoro::Task<void> streamingLoop(AudioBufferProvider *audio, int resetToken,
                                    std::shared_ptr<RealtimeTranscribing> service, TranscriptChannel channel,
                                    int generation, std::shared_ptr<CancellationFlag> cancel);
    static QCoro::Task<void> nextArrival(QPointer<AudioArrivalNotifier> arrivals, AudioChannel channel,
                                         std::shared_ptr<CancellationFlag> cancel);
    QCoro::Task<ReconnectResult> attemptRealtimeReconnect(std::shared_ptr<RealtimeTranscribing> service,
                                                          QString channelName, int maxAttempts,
                                                          std::shared_ptr<CancellationFlag> cancel);
    QCoro::Task<void> localTranscriptionLoop(AudioBufferProvider *audio, int resetToken, int generation,
                                             std::shared_ptr<CancellationFlag> cancel);
    QCoro::Task<void> batchTranscriptionLoop(AudioBufferProvider *audio, int resetToken,
                                             std::shared_ptr<CancellationFlag> cancel);
    QCoro::Task<void> vadTranscriptionLoop(AudioBufferProvider *audio, int resetToken,
                                           std::shared_ptr<CancellationFlag> cancel);
    QCoro::Task<void> uploadVadSegment(std::vector<float> samples16k, QString label, QString prompt, int resetToken,
                                       std::shared_ptr<TranscriptionService> service);
    QCoro::Task<void> cleanupThenAppend(QString text, QString label, QString apiKey, int resetToken);
    QCoro::Task<void> cleanupMergedLine(QString merged, QString label, QString time, QString apiKey, quint64 lineId,
                                        int resetToken);
    QCoro::Task<void> proactiveRequest(QString transcript, QString selfLabel, std::shared_ptr<CancellationFlag> cancel);
    QCoro::Task<void> idleCountdown(std::shared_ptr<CancellationFlag> cancel);

    // True while the destructor runs: coroutines woken by it must not touch
    // the manager any more.
    bool m_destroying = false;
    static bool gone(const QPointer<TranscriptionManager> &self) { return !self || self->m_destroying; }

    bool m_isTranscribing = false;
    std::optional<QString> m_lastError;
    bool m_runFailureShown = false;
    bool m_isReconnecting = false;
    int m_transcriptVersion = 0;
    bool m_isTranscriptActive = false;
    std::shared_ptr<CancellationFlag> m_transcriptIdle;
    QString m_selfSpeakerLabel;
    QString m_pendingSelfSpeakerLabel;
    std::unique_ptr<Diarizer> m_diarizer;
    SpeakerRegistry m_speakerRegistry;
    QString m_asrContextHint;
    QStringList m_transcriptLines;
    TranscriptionMode m_transcriptionMode = TranscriptionMode::Realtime;
    std::shared_ptr<RealtimeTranscribing> m_realtimeService;
    std::shared_ptr<RealtimeTranscribing> m_systemRealtimeService;
    // The backend client the sessions mint their credentials through. Only
    // the manager holds it (the sessions and mints see it weakly), so that its
    // end aborts a mint in flight instead of leaving the run waiting on it.
    std::shared_ptr<KelvrinAPI> m_apiClient;
    std::shared_ptr<TranscriptionService> m_fallbackService;
    std::optional<QString> m_apiKey;
    std::shared_ptr<CancellationFlag> m_runCancel;
    int m_streamingGeneration = 0;
    int m_resetToken = 0;
    QString m_coachingSessionId;
    QHash<QString, QString> m_realtimeStreamingText;
    QHash<QString, int> m_realtimeLineIndex;
    std::shared_ptr<CancellationFlag> m_proactivePending;
    int m_realtimeSegmentsSinceAdvisory = 0;

    // On-device mode.
    std::optional<int> m_localLiveLineIndex;
    bool m_localSessionEnded = false;
    bool m_localRecognizerFailed = false;
    std::unique_ptr<SpeechRecognizer> m_recognizer;
    RecognizerFactory m_recognizerFactory;

    // Chunked and voice-activity modes.
    std::shared_ptr<TranscriptCleanupService> m_cleanupService;
    bool m_gptCleanupEnabled = false;
    bool m_useLocalAgreement = false;
    bool m_useSentenceBuffering = false;
    QHash<QString, QString> m_sentenceBuffers;
    QHash<QString, QString> m_previousTranscripts;
    QHash<QString, QString> m_confirmedText;
    QString m_rollingContext;
    QHash<QString, bool> m_vadSpeechActive;
    QHash<QString, int> m_vadSilenceFrames;
    QHash<QString, std::vector<float>> m_vadAudioBuffer;
    QHash<QString, int> m_lastLineIndex;
    QHash<QString, QString> m_lastOutputText;
    // New chunked lines since the last clear: every third asks for advice.
    int m_chunkedLinesSinceClear = 0;
    // Lines whose merge cleanup is on its way, followed through the cap.
    QHash<quint64, int> m_cleanupLineIndex;
    quint64 m_nextCleanupId = 0;
    // Uploads outlive a run; only the manager's end cancels them.
    std::shared_ptr<CancellationFlag> m_uploadCancel = std::make_shared<CancellationFlag>();

    std::unique_ptr<AudioOutputRoute> m_audioOutputRoute;
    ProactiveAdviceHandler m_proactiveHandler;
    RouteProbe m_routeProbe;
    std::shared_ptr<TranscriptionClock> m_clock;
    std::chrono::milliseconds m_proactiveDelay{400};
    std::chrono::milliseconds m_pollInterval{50};
    std::chrono::milliseconds m_idleAfter{3000};
    RealtimeTranscriptionService::Timings m_clientTimings;
};
