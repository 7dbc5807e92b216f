#pragma once

#include "FakeServiceModule.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTcpSocket>

class QTcpServer;
class QWebSocket;
class SpeechRecognizer;
class QWebSocketServer;

// Stand-in for the realtime speech-to-text service on 127.0.0.1: a WebSocket
// endpoint that announces and confirms transcription sessions (each can be
// delayed or left out), sends errors, drops or refuses connections, and plays
// scripted transcript segments. A connection gets its next segment only after
// it has sent non-silent audio, so a script follows the audio the client
// really streams. While recording, every append is kept with its decoded
// samples, and every other message with its connection.
// Serves "/v1/realtime" as a module of the stand-in server, or on a port of its
// own (listen()).
class FakeRealtimeService : public FakeServiceModule
{
    Q_OBJECT

public:
    // One utterance: the deltas, then the completed transcript.
    struct Segment {
        QStringList deltas;
        QString transcript;
        // Close the connection (as a server-side drop) right after this segment.
        bool dropAfter = false;
    };

    struct Append {
        int connection = 0;
        std::vector<qint16> samples;
        QString audioText; // the base64 text as received
    };

    struct Connection {
        QWebSocket *socket = nullptr;
        QByteArray authorization;
        QByteArray userAgent;
        QString path;
        QString query;
        QStringList messages; // every text message but the appends, in order
        int appendCount = 0;
        bool open = true;
        std::optional<int> closeCode; // the client's close code
    };

    explicit FakeRealtimeService(QObject *parent = nullptr);
    ~FakeRealtimeService() override;

    // Listens on a port of its own instead of behind the stand-in server.
    bool listen();
    // ws://127.0.0.1:<port> of listen().
    QUrl baseUrl() const;

    // Behind the stand-in server: bearer secrets this accepts (all when unset);
    // an unaccepted one gets HTTP 401 instead of the upgrade.
    void setSecretValidator(std::function<bool(const QString &secret)> validator)
    {
        m_secretValidator = std::move(validator);
    }
    bool handle(const FakeHttpRequest &request, FakeHttpExchange exchange) override;
    bool takeWebSocket(const FakeHttpRequest &request, QTcpSocket *socket) override;

    // Session events. A delay of zero sends at once; "omit" never sends.
    void setSessionCreatedDelay(std::chrono::milliseconds delay) { m_createdDelay = delay; }
    void setOmitSessionCreated(bool omit) { m_omitCreated = omit; }
    void setSessionUpdatedDelay(std::chrono::milliseconds delay) { m_updatedDelay = delay; }
    void setOmitSessionUpdated(bool omit) { m_omitUpdated = omit; }
    // An "error" event sent right after the connection opens (before session.created).
    void setErrorOnOpen(const QString &message) { m_errorOnOpen = message; }
    // An "error" event sent instead of session.updated, after the configuration arrives.
    void setErrorOnConfiguration(const QString &message) { m_errorOnConfiguration = message; }
    // Drop each connection right after its session.created.
    void setDropAfterSessionCreated(bool drop) { m_dropAfterCreated = drop; }
    // Close every new connection as soon as it opens (the handshake succeeds).
    void setDropOnOpen(bool drop) { m_dropOnOpen = drop; }
    // Refuse connections while set: a closed port on its own, HTTP 503 behind
    // the stand-in server.
    void setRefuseConnections(bool refuse);
    // Samples with a magnitude at or above this count as sound.
    void setSoundThreshold(int threshold) { m_soundThreshold = threshold; }

    void enqueueSegment(const Segment &segment) { m_script.append(segment); }

    // Demo mode: with nothing scripted, each connection's audio goes to a
    // recognizer of its own; its guesses become deltas and each utterance's
    // end a completed transcript (a question word's utterance ends in "?").
    using RecognizerFactory = std::function<SpeechRecognizer *(QObject *parent)>;
    void setRecognizerFactory(RecognizerFactory factory) { m_recognizerFactory = std::move(factory); }
    int segmentsPlayed() const { return m_segmentsPlayed; }
    int segmentsLeft() const { return int(m_script.size()); }

    // Sends raw text (or binary) to one connection.
    void sendText(int connection, const QByteArray &text);
    void sendBinary(int connection, const QByteArray &data);
    // Server-side drop of one connection: a close frame with code 1011 after
    // everything sent before it, then the end of the stream.
    void dropConnection(int connection);

    const QList<Connection> &connections() const { return m_connections; }
    int openConnectionCount() const;
    const QList<Append> &appends() const { return m_appends; }

Q_SIGNALS:
    void connectionOpened(int connection);
    void connectionClosed(int connection);
    void messageReceived(int connection, const QString &text);
    void appendReceived(int connection);
    void segmentPlayed(int index);

private:
    void onNewConnection();
    void handOver(QTcpSocket *socket);
    void onMessage(int index, const QString &text);
    void sendCreated(int index);
    void playNextSegment(int index);
    void recognize(int index, const std::vector<qint16> &samples);

    std::function<bool(const QString &)> m_secretValidator;
    QWebSocketServer *m_server = nullptr;
    QTcpServer *m_listener = nullptr; // listen()'s own port
    // Each handed-over socket until its handshake is done, then each connection's.
    QList<QPointer<QTcpSocket>> m_handedOver;
    QHash<int, QPointer<QTcpSocket>> m_streams;
    QSet<int> m_dropping;
    quint16 m_port = 0;
    bool m_refusing = false;
    std::chrono::milliseconds m_createdDelay{0};
    std::chrono::milliseconds m_updatedDelay{0};
    bool m_omitCreated = false;
    bool m_omitUpdated = false;
    bool m_dropOnOpen = false;
    bool m_dropAfterCreated = false;
    QString m_errorOnOpen;
    QString m_errorOnConfiguration;
    int m_soundThreshold = 300;
    QList<Segment> m_script;
    int m_segmentsPlayed = 0;
    QList<Connection> m_connections;
    QList<Append> m_appends;
    RecognizerFactory m_recognizerFactory;
    struct Demo
    {
        SpeechRecognizer *recognizer = nullptr;
        QString partial;
        int utterances = 0;
    };
    QHash<int, Demo> m_demo;
};
