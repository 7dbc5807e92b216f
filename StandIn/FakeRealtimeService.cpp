#include "FakeRealtimeService.h"

#include "DemoPunctuation.h"
#include "SpeechRecognizer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <nlohmann/json.hpp>

#include <cstdlib>

#include <sys/socket.h>

using nlohmann::json;

namespace {

QByteArray eventText(const json &event)
{
    return QByteArray::fromStdString(event.dump());
}

} // namespace

FakeRealtimeService::FakeRealtimeService(QObject *parent)
    : FakeServiceModule(parent)
    , m_server(new QWebSocketServer(QStringLiteral("FakeRealtimeService"), QWebSocketServer::NonSecureMode, this))
    , m_listener(new QTcpServer(this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &FakeRealtimeService::onNewConnection);
    connect(m_listener, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_listener->nextPendingConnection())
            handOver(socket);
    });
}

FakeRealtimeService::~FakeRealtimeService()
{
    for (auto &connection : m_connections) {
        if (connection.socket)
            connection.socket->abort();
    }
}

bool FakeRealtimeService::handle(const FakeHttpRequest &request, FakeHttpExchange exchange)
{
    Q_UNUSED(request);
    Q_UNUSED(exchange);
    return false;
}

bool FakeRealtimeService::takeWebSocket(const FakeHttpRequest &request, QTcpSocket *socket)
{
    if (request.path != QLatin1String("/v1/realtime"))
        return false;
    const auto refuse = [this, socket](const QByteArray &status) {
        // The socket is ours now: it goes once closed, or with this service.
        socket->setParent(this);
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    };
    if (m_refusing) {
        refuse("503 Service Unavailable");
        return true;
    }
    if (m_secretValidator && !m_secretValidator(QString::fromUtf8(request.bearerToken()))) {
        refuse("401 Unauthorized");
        return true;
    }
    handOver(socket);
    return true;
}

// The WebSocket server does the handshake; the TCP socket stays known so that
// a drop can end the stream the way a server does (see dropConnection()).
void FakeRealtimeService::handOver(QTcpSocket *socket)
{
    m_handedOver.removeAll(nullptr);
    m_handedOver.append(socket);
    m_server->handleConnection(socket);
}

bool FakeRealtimeService::listen()
{
    if (!m_listener->listen(QHostAddress::LocalHost, m_port))
        return false;
    m_port = m_listener->serverPort();
    return true;
}

QUrl FakeRealtimeService::baseUrl() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_port));
}

void FakeRealtimeService::setRefuseConnections(bool refuse)
{
    if (refuse == m_refusing)
        return;
    m_refusing = refuse;
    if (!m_listener->isListening() && m_port == 0)
        return; // behind the stand-in server
    if (refuse)
        m_listener->close();
    else
        m_listener->listen(QHostAddress::LocalHost, m_port);
}

int FakeRealtimeService::openConnectionCount() const
{
    int count = 0;
    for (const auto &connection : m_connections)
        count += connection.open ? 1 : 0;
    return count;
}

void FakeRealtimeService::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        const int index = int(m_connections.size());
        Connection connection;
        connection.socket = socket;
        const QNetworkRequest request = socket->request();
        connection.authorization = request.rawHeader("Authorization");
        connection.userAgent = request.rawHeader("User-Agent");
        connection.path = socket->requestUrl().path();
        connection.query = socket->requestUrl().query();
        m_connections.append(connection);
        socket->setParent(this);
        for (const QPointer<QTcpSocket> &stream : std::as_const(m_handedOver)) {
            if (stream && stream->peerPort() == socket->peerPort() && stream->peerAddress() == socket->peerAddress()) {
                m_streams.insert(index, stream);
                m_handedOver.removeAll(stream);
                break;
            }
        }

        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, index](const QString &text) { onMessage(index, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, index, socket] {
            auto &closed = m_connections[index];
            if (!closed.open)
                return;
            closed.open = false;
            closed.closeCode = int(socket->closeCode());
            m_streams.remove(index);
            m_dropping.remove(index);
            if (const auto demo = m_demo.find(index); demo != m_demo.end()) {
                if (demo->recognizer)
                    demo->recognizer->deleteLater();
                m_demo.erase(demo);
            }
            Q_EMIT connectionClosed(index);
        });
        Q_EMIT connectionOpened(index);

        if (m_dropOnOpen) {
            dropConnection(index);
            continue;
        }
        if (!m_errorOnOpen.isEmpty()) {
            sendText(index, eventText({{"type", "error"}, {"error", {{"message", m_errorOnOpen.toStdString()}}}}));
            continue;
        }
        if (m_omitCreated)
            continue;
        if (m_createdDelay.count() > 0)
            QTimer::singleShot(m_createdDelay, this, [this, index] { sendCreated(index); });
        else
            sendCreated(index);
    }
}

void FakeRealtimeService::sendCreated(int index)
{
    sendText(index, eventText({{"type", "session.created"}, {"session", {{"id", "sess_fake"}}}}));
    if (m_dropAfterCreated)
        dropConnection(index);
}

void FakeRealtimeService::onMessage(int index, const QString &text)
{
    const json message = json::parse(text.toStdString(), nullptr, false);
    const std::string type = message.is_object() && message.contains("type") && message["type"].is_string()
        ? message["type"].get<std::string>()
        : std::string();

    if (type == "input_audio_buffer.append") {
        Append append;
        append.connection = index;
        append.audioText = QString::fromStdString(message.value("audio", std::string()));
        const QByteArray pcm = QByteArray::fromBase64(append.audioText.toLatin1());
        append.samples.resize(std::size_t(pcm.size() / 2));
        bool sound = false;
        for (std::size_t i = 0; i < append.samples.size(); ++i) {
            const auto low = quint16(uchar(pcm[qsizetype(2 * i)]));
            const auto high = quint16(uchar(pcm[qsizetype(2 * i + 1)]));
            append.samples[i] = qint16(quint16(low | (high << 8)));
            sound = sound || std::abs(int(append.samples[i])) >= m_soundThreshold;
        }
        if (isRecording())
            m_appends.append(append);
        ++m_connections[index].appendCount;
        Q_EMIT appendReceived(index);
        if (m_script.isEmpty() && m_recognizerFactory)
            recognize(index, append.samples);
        else if (sound)
            playNextSegment(index);
        return;
    }

    if (isRecording())
        m_connections[index].messages.append(text);
    Q_EMIT messageReceived(index, text);
    if (type == "session.update") {
        if (!m_errorOnConfiguration.isEmpty()) {
            sendText(index,
                     eventText({{"type", "error"}, {"error", {{"message", m_errorOnConfiguration.toStdString()}}}}));
            return;
        }
        if (m_omitUpdated)
            return;
        const auto send = [this, index] {
            sendText(index, eventText({{"type", "session.updated"}, {"session", {{"id", "sess_fake"}}}}));
        };
        if (m_updatedDelay.count() > 0)
            QTimer::singleShot(m_updatedDelay, this, send);
        else
            send();
    }
}

void FakeRealtimeService::playNextSegment(int index)
{
    if (m_script.isEmpty() || !m_connections[index].open || m_dropping.contains(index))
        return;
    const Segment segment = m_script.takeFirst();
    const std::string itemId = "item_" + std::to_string(m_segmentsPlayed);
    sendText(index, eventText({{"type", "input_audio_buffer.speech_started"}, {"audio_start_ms", 0}, {"item_id", itemId}}));
    for (const QString &delta : segment.deltas) {
        sendText(index, eventText({{"type", "conversation.item.input_audio_transcription.delta"},
                                   {"item_id", itemId},
                                   {"delta", delta.toStdString()}}));
    }
    sendText(index, eventText({{"type", "input_audio_buffer.speech_stopped"}, {"audio_end_ms", 0}, {"item_id", itemId}}));
    sendText(index, eventText({{"type", "conversation.item.input_audio_transcription.completed"},
                               {"item_id", itemId},
                               {"transcript", segment.transcript.toStdString()}}));
    const int played = m_segmentsPlayed++;
    Q_EMIT segmentPlayed(played);
    if (segment.dropAfter)
        dropConnection(index);
}

void FakeRealtimeService::recognize(int index, const std::vector<qint16> &samples)
{
    Demo &demo = m_demo[index];
    if (!demo.recognizer) {
        demo.recognizer = m_recognizerFactory(this);
        if (!demo.recognizer)
            return;
        connect(demo.recognizer, &SpeechRecognizer::partialResult, this, [this, index](quint64, const QString &text) {
            Demo &d = m_demo[index];
            const QString guess = text.simplified();
            // Deltas only append: a guess that rewrites earlier words adds nothing until the end.
            if (guess.size() > d.partial.size() && guess.startsWith(d.partial)) {
                const QString delta = guess.mid(d.partial.size());
                d.partial = guess;
                sendText(index, eventText({{"type", "conversation.item.input_audio_transcription.delta"},
                                           {"item_id", "demo_" + std::to_string(d.utterances)},
                                           {"delta", delta.toStdString()}}));
            }
        });
        connect(demo.recognizer, &SpeechRecognizer::finalResult, this, [this, index](quint64, const QString &text) {
            Demo &d = m_demo[index];
            const QString transcript = DemoPunctuation::punctuate(text);
            const std::string itemId = "demo_" + std::to_string(d.utterances++);
            d.partial.clear();
            if (transcript.isEmpty())
                return;
            sendText(index, eventText({{"type", "conversation.item.input_audio_transcription.completed"},
                                       {"item_id", itemId},
                                       {"transcript", transcript.toStdString()}}));
        });
        demo.recognizer->start();
    }
    std::vector<float> floats(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        floats[i] = float(samples[i]) / 32767.0f;
    demo.recognizer->feed24k(std::move(floats), 1);
}

void FakeRealtimeService::sendText(int index, const QByteArray &text)
{
    auto &connection = m_connections[index];
    if (connection.open && connection.socket && !m_dropping.contains(index))
        connection.socket->sendTextMessage(QString::fromUtf8(text));
}

void FakeRealtimeService::sendBinary(int index, const QByteArray &data)
{
    auto &connection = m_connections[index];
    if (connection.open && connection.socket && !m_dropping.contains(index))
        connection.socket->sendBinaryMessage(data);
}

void FakeRealtimeService::dropConnection(int index)
{
    auto &connection = m_connections[index];
    if (!connection.open || !connection.socket || m_dropping.contains(index))
        return;
    const QString reason = QStringLiteral("Server dropped the connection");
    const QPointer<QTcpSocket> stream = m_streams.value(index);
    if (!stream) {
        connection.socket->close(QWebSocketProtocol::CloseCode(1011), reason);
        return;
    }
    m_dropping.insert(index);
    // QWebSocket::close() closes the socket right after the close frame. With
    // the client's audio still coming in, the kernel then resets the connection
    // and throws away whatever it had not sent yet: the last events would never
    // arrive. A server ends the stream instead, after everything queued, and
    // reads on until the client closes.
    QByteArray payload = reason.toUtf8();
    payload.prepend(char(1011 & 0xff)).prepend(char(1011 >> 8));
    QByteArray frame;
    frame.append(char(0x88)); // FIN, close
    frame.append(char(payload.size()));
    frame.append(payload);
    stream->write(frame);
    const auto endStream = [stream] {
        if (stream && stream->bytesToWrite() == 0 && stream->state() == QAbstractSocket::ConnectedState)
            ::shutdown(int(stream->socketDescriptor()), SHUT_WR);
    };
    if (stream->bytesToWrite() > 0)
        connect(stream, &QIODevice::bytesWritten, this, endStream);
    else
        endStream();
}
