#pragma once

#include "AudioBackendError.h"
#include "AudioBufferProvider.h"
#include "AudioProcessor.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <atomic>
#include <coroutine>
#include <memory>
#include <optional>

class AudioArrivalNotifier;
class AudioBackend;
class AudioRecordStream;
class QTimer;
class UserDefaults;
class UserFacingError;

// Captures the microphone (the chosen input, else the default one) and the
// system audio (the monitor of the default output) into the two 24 kHz buffers
// of its processor, and publishes the capture flag, both levels and the current
// capture problem. One per process; main thread, except the buffer reads of
// AudioBufferProvider, which any thread may call.
//
// A run lasts from startCapture() to stopCapture(), whatever happens to the
// devices and the server in between: when the server goes away (restarted,
// crashed) capture waits for it, still capturing, with what it heard kept,
// and resumes in the same run when it is back; what comes after follows on
// behind in the buffers, as after a change of device.
class AudioCaptureManager : public QObject, public AudioBufferProvider
{
    Q_OBJECT
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY isCapturingChanged)
    Q_PROPERTY(float micAudioLevel READ micAudioLevel NOTIFY micAudioLevelChanged)
    Q_PROPERTY(float systemAudioLevel READ systemAudioLevel NOTIFY systemAudioLevelChanged)
    // Empty when there is no problem.
    Q_PROPERTY(QString captureError READ captureErrorText NOTIFY captureErrorChanged)
    Q_PROPERTY(QString microphoneSource READ microphoneSource NOTIFY microphoneSourceChanged)
    Q_PROPERTY(bool isAwaitingServer READ isAwaitingServer NOTIFY isAwaitingServerChanged)
public:
    using AudioProcessor = ::AudioProcessor;

    enum class CaptureStartOutcome {
        Started,       // this call started capture
        AlreadyActive, // capture was running or starting; nothing was done
        CalledOff,     // a stop came before the start was through; nothing runs
    };

    // What the current captureError is about; its clearing rules key on this.
    enum class CaptureErrorKind {
        None,
        MicrophonePermissionDenied,
        MicrophoneFailed,
        SystemAudioAccessDenied,
        SystemAudioFailed,
        SystemAudioRecoveryFailed,
        MicrophoneDisconnected,
        MicrophoneReconnectionFailed,
        ServerConnectionLost,
        // Not a failure: the chosen input could not be opened and the default
        // one records in its place; the text says which and why.
        MicrophoneFallback,
    };

    // A null backend means the user's PulseAudio (or pipewire-pulse) server; null
    // defaults mean the application's store (read for the input choice,
    // "selectedInputDeviceUID", at every microphone start).
    explicit AudioCaptureManager(std::shared_ptr<AudioBackend> backend = {}, UserDefaults *defaults = nullptr,
                                 QObject *parent = nullptr);
    ~AudioCaptureManager() override;

    // Throws AudioCaptureError or AudioServerError when the microphone cannot be
    // captured; system-audio problems never throw (they show in captureError).
    QCoro::Task<CaptureStartOutcome> startCapture();
    QCoro::Task<void> stopCapture();

    bool isCapturing() const { return m_isCapturing; }
    float micAudioLevel() const { return m_micAudioLevel; }
    float systemAudioLevel() const { return m_systemAudioLevel; }
    std::optional<QString> captureError() const { return m_captureError; }
    QString captureErrorText() const { return m_captureError.value_or(QString()); }
    CaptureErrorKind captureErrorKind() const { return m_captureErrorKind; }
    // The user dismissed the current problem (the overlay's error list).
    void dismissCaptureError();
    // The server's name of the source the microphone records from; empty
    // while it records nothing.
    QString microphoneSource() const { return m_microphoneSource; }
    // Capturing, but the audio server went away: capture resumes when it is back.
    bool isAwaitingServer() const { return m_awaitingServer; }

    AudioProcessor &processor() { return m_processor; }
    std::shared_ptr<AudioBackend> backend() const { return m_backend; }

    // AudioBufferProvider
    ChannelBuffers getChannelBuffers() const override;
    void readChannels(std::int64_t micFrom, std::int64_t sysFrom, std::int64_t maxSamples,
                      ChannelReads &out) const override;
    AudioArrivalNotifier *arrivalNotifier() const override { return m_arrival; }

Q_SIGNALS:
    void isCapturingChanged(bool isCapturing);
    void micAudioLevelChanged(float level);
    void systemAudioLevelChanged(float level);
    void captureErrorChanged(const QString &captureError);
    void microphoneSourceChanged(const QString &source);
    void isAwaitingServerChanged(bool awaiting);

private:
    // What a start waits on: the server being reached, then its recordings
    // opening. News of either, or a stop, wakes it on the next turn of the
    // loop; a manager that goes ends it at once, called off, so no start is
    // left waiting for ever.
    class StartWait;
    // Levels travel from the audio thread to the main thread through atomics,
    // read when the block's arrival wakes the main thread; a negative value
    // means "nothing new".
    struct LevelMailbox
    {
        std::atomic<float> mic{-1.0f};
        std::atomic<float> system{-1.0f};
        AudioArrivalNotifier *arrival = nullptr;
    };

    // Undoes a start whose microphone cannot be captured; true when the
    // cause is a refusal.
    bool abandonStart(const UserFacingError &error);
    // A recording that the start waits for has opened or failed, the server
    // was reached or not, or a stop called the start off.
    void wakeStart();
    void reportSystemAudioFailure(CaptureErrorKind kind, const AudioBackendError &error);
    void startMicrophoneCapture();
    std::unique_ptr<AudioRecordStream> openMicrophoneStream(AudioBackendError *error, bool *noMicrophone);
    // The input to record: the user's choice while it exists (and the server
    // has not refused it this run), else the default input; none when neither
    // is a microphone.
    std::optional<QString> chosenMicrophone();
    // The server refused to record the user's choice: the default input
    // stands in for it until the device comes back anew or the next run.
    // False when there is nothing to fall back from (the default itself).
    bool fallBackFrom(const QString &refused, const AudioBackendError &error);
    // The refused choice came back as a new device: it is tried again.
    void retryRefusedChoice();
    // Opens the default input in place of a refused choice during a start;
    // false when there is none to open.
    bool startFallbackDuringStart();
    QString storedChoice() const;
    QString deviceName(const QString &sourceName);
    void publishMicrophoneSource();
    void setAwaitingServer(bool awaiting);
    // Whether the source exists and is an input (not an output's monitor).
    bool isMicrophone(const QString &sourceName);
    void keepMicrophoneStream();
    void handleMicrophoneSourceRemoved(quint32 index);
    // Asks for the system audio's recording; a failure after the request is
    // told as `failureKind`.
    bool startSystemAudio(AudioBackendError *error, CaptureErrorKind failureKind);
    std::unique_ptr<AudioRecordStream> makeStream(AudioChannel channel, const QString &source, AudioBackendError *error);
    void attachMicrophoneStream(std::unique_ptr<AudioRecordStream> stream);
    void microphoneStreamStarted();
    void attachSystemStream(std::unique_ptr<AudioRecordStream> stream, CaptureErrorKind failureKind);
    void systemStreamStarted();
    void runStopSequence();

    void handleConfigurationChange();
    void handleSystemStreamFailed(const QString &reason);
    void followDefaultOutput();
    bool isSinkMonitor(const QString &sourceName);
    bool serverStillThere();
    void handleConnectionLost(const QString &reason);
    void resumeAfterServerReturn();
    void publishLevels();

    void setCapturing(bool capturing);
    void setMicLevel(float level);
    void setSystemLevel(float level);
    void setCaptureError(CaptureErrorKind kind, const QString &text);
    void clearCaptureError(std::initializer_list<CaptureErrorKind> kinds);

    std::shared_ptr<AudioBackend> m_backend;
    UserDefaults *m_defaults;
    AudioProcessor m_processor;
    LevelMailbox m_levels;
    AudioArrivalNotifier *m_arrival = nullptr;

    std::unique_ptr<AudioRecordStream> m_micStream;
    std::unique_ptr<AudioRecordStream> m_systemStream;
    quint32 m_micSourceIndex = 0;
    bool m_micFollowsDefault = false;
    QString m_microphoneSource;
    // The chosen input the server refused to record this run, by name and by
    // its index then (a device plugged in again gets a new one).
    std::optional<QString> m_refusedChoice;
    std::optional<quint32> m_refusedChoiceIndex;
    QString m_refusedReason;

    bool m_isCapturing = false;
    float m_micAudioLevel = 0;
    float m_systemAudioLevel = 0;
    std::optional<QString> m_captureError;
    CaptureErrorKind m_captureErrorKind = CaptureErrorKind::None;
    bool m_isStarting = false;
    bool m_pendingConfigurationChange = false;
    bool m_lostDuringStart = false;
    bool m_startCalledOff = false;
    // The start waiting, and whether its wake-up is on its way.
    std::coroutine_handle<> m_startWaiter;
    bool m_startWakePosted = false;
    // Cleared as the manager goes: a start that wakes then touches nothing of it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Why the microphone's recording could not be opened during a start, and
    // which source it was.
    AudioBackendError m_micOpenError;
    QString m_micOpenSource;
    // The source the microphone's stream was asked to record.
    QString m_micRequestedSource;
    // Capturing, but the server is away: no streams until it is back.
    bool m_awaitingServer = false;
    // The microphone's device went; the server is about to move its recording
    // elsewhere or end it, and capture waits (a moment at most) to see which.
    bool m_micRemovalPending = false;
    QTimer *m_micRemovalGrace = nullptr;
};
