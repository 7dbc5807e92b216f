#pragma once

#include "RealtimeConnectionState.h"
#include "RealtimeError.h"
#include "RealtimeTranscribing.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <span>

class QWebSocket;

// Client of the realtime speech-to-text service for one audio channel: opens a
// WebSocket with a bearer secret, configures a transcription session, streams
// audio appends and reports transcript text and connection states through two
// callbacks. It never commits the audio buffer: the service decides where an
// utterance ends. Lives on the main thread; its waits never block the loop.
class RealtimeTranscriptionService : public QObject, public RealtimeTranscribing
{
    Q_OBJECT

public:
    using ConnectionState = RealtimeConnectionState;
    // Yields the bearer secret for each new connection; throws on failure.
    using SecretProvider = std::function<QCoro::Task<QString>()>;

    struct Timings {
        // How long to wait for session.created before giving up.
        std::chrono::milliseconds sessionCreated{10000};
        // How long to wait for session.updated before going on without it.
        std::chrono::milliseconds sessionUpdated{3000};
        // Upper bound on the WebSocket opening handshake.
        std::chrono::milliseconds handshake{60000};
    };

    RealtimeTranscriptionService(const QString &apiKey, SecretProvider secretProvider,
                                 const QUrl &endpoint, Timings timings, QObject *parent = nullptr);
    // The endpoint from the environment and the standard waits.
    RealtimeTranscriptionService(const QString &apiKey, SecretProvider secretProvider, QObject *parent = nullptr);
    ~RealtimeTranscriptionService() override;

    RealtimeConnectionState connectionState() const override { return m_state; }
    QCoro::Task<void> connect() override;
    void disconnect() override;
    QCoro::Task<void> sendAudio(std::vector<float> samples, int sampleRate) override;
    void setOnTranscription(TranscriptionCallback callback) override;
    void setOnStateChange(StateCallback callback) override;

    QUrl endpoint() const { return m_endpoint; }
    bool isSessionReady() const { return m_sessionReady; }
    // Latest delay from a speech stop to the first delta after it, in ms.
    std::optional<qint64> lastTTFBMs() const { return m_lastTTFBMs; }

    // One sample as 16-bit PCM: clamped below at -1, scaled by 32767, truncated
    // toward zero; 1 and above (and NaN) give 32767.
    static qint16 toPcm16(float sample);
    // The samples as base64 of little-endian 16-bit PCM.
    static QByteArray encodePcm16Base64(std::span<const float> samples);
    // The whole "input_audio_buffer.append" message for the samples.
    static QByteArray makeAppendMessage(std::span<const float> samples);
    // The session configuration message, sent once per connection.
    static QByteArray sessionConfigurationMessage();
    // Linear 24 kHz to 16 kHz resampling (used by file-upload transcription).
    static std::vector<float> resample24kTo16k(std::span<const float> samples);

Q_SIGNALS:
    // Internal: a session flag or the state changed, or a disconnect came.
    void sessionProgress();

private:
    enum class WaitOutcome { Ready, Failed, TimedOut, Abandoned };

    void setState(const RealtimeConnectionState &state);
    void notifyState();
    QCoro::Task<WaitOutcome> waitFor(bool RealtimeTranscriptionService::*flag, std::chrono::milliseconds timeout,
                                     quint64 attempt, bool errorEndsWait);
    void configureSession();
    void sendText(const QByteArray &message);
    void startReceiving(QWebSocket *socket);
    void stopReceiving(QWebSocket *socket);
    void handleMessage(QWebSocket *socket, const QString &text);
    void handleReceiveFailure(QWebSocket *socket, const QString &reason);
    void parseEvent(const QString &text);
    void deliverTranscript(const QString &text, const QString &tag, bool mainFamily);

    const QString m_apiKey;
    const SecretProvider m_secretProvider;
    const QUrl m_endpoint;
    const Timings m_timings;

    QPointer<QWebSocket> m_socket;
    RealtimeConnectionState m_state = RealtimeConnectionState::disconnected();
    bool m_sessionCreated = false;
    bool m_sessionReady = false;
    bool m_intentionalDisconnect = false;
    // Bumped by every connect() and disconnect(), so a wait that outlives its
    // connection attempt can tell.
    quint64 m_attempt = 0;
    qint64 m_receivedCount = 0;
    std::optional<qint64> m_speechStoppedAtMs;
    std::optional<qint64> m_lastTTFBMs;
    TranscriptionCallback m_onTranscription;
    StateCallback m_onStateChange;
};
