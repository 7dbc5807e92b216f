#include "FakeHttpConnection.h"

#include <QUrl>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

FakeHttpConnection::FakeHttpConnection(QTcpSocket *socket, RequestHandler onRequest, UpgradeHandler onUpgrade,
                                       QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_onRequest(std::move(onRequest))
    , m_onUpgrade(std::move(onUpgrade))
{
    socket->setParent(this);
    // Connected through the base classes: "disconnected" also fires from the
    // socket's destructor, when it is no longer a QTcpSocket.
    connect(socket, &QIODevice::readyRead, this, &FakeHttpConnection::readRequests);
    connect(socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
}

bool FakeHttpConnection::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void FakeHttpConnection::readRequests()
{
    // Requests are only read once complete: the bytes stay in the socket until
    // then (peek), so an upgrade can be passed on untouched.
    while (m_socket && !m_awaitingAnswer && m_socket->bytesAvailable() > 0) {
        const QByteArray available = m_socket->peek(m_socket->bytesAvailable());
        const qsizetype headerEnd = available.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = available.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() < 3) {
            respond(400, "bad request line", "text/plain", {});
            close();
            return;
        }
        FakeHttpRequest request;
        request.method = requestLine[0];
        request.target = requestLine[1];
        const QUrl target(QString::fromLatin1(requestLine[1]));
        request.path = target.path();
        request.query = QUrlQuery(target.query(QUrl::FullyEncoded));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            // Values keep trailing blanks, so tests see exactly what was sent.
            QByteArray value = line.mid(colon + 1);
            while (value.startsWith(' ') || value.startsWith('\t'))
                value.remove(0, 1);
            request.headers.insert(line.left(colon).trimmed().toLower(), value);
        }
        if (request.isWebSocketUpgrade() && m_onUpgrade) {
            auto *socket = static_cast<QTcpSocket *>(m_socket.data());
            disconnect(socket, nullptr, this, nullptr);
            socket->setParent(nullptr);
            m_socket = nullptr;
            if (!m_onUpgrade(request, socket)) {
                // This connection goes at once: the server keeps the socket
                // until it has closed, or until the server goes.
                socket->setParent(parent());
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            }
            deleteLater();
            return;
        }
        const qsizetype length = request.header("content-length").toLongLong();
        const qsizetype total = headerEnd + 4 + length;
        if (available.size() < total)
            return;
        m_socket->read(headerEnd + 4);
        request.body = m_socket->read(length);
        m_awaitingAnswer = true;
        m_onRequest(request, FakeHttpExchange(this));
    }
}

QByteArray FakeHttpConnection::head(int status, const QByteArray &contentType,
                                    const FakeHttpExchange::Headers &headers) const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    return out;
}

void FakeHttpConnection::respond(int status, const QByteArray &body, const QByteArray &contentType,
                                 const FakeHttpExchange::Headers &headers)
{
    if (!isOpen() || !m_awaitingAnswer || m_streaming)
        return;
    QByteArray out = head(status, contentType, headers);
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    out += body;
    m_socket->write(out);
    m_awaitingAnswer = false;
    // The next request on this connection may already be waiting.
    QMetaObject::invokeMethod(this, &FakeHttpConnection::readRequests, Qt::QueuedConnection);
}

void FakeHttpConnection::beginStream(int status, const QByteArray &contentType,
                                     const FakeHttpExchange::Headers &headers, FakeHttpExchange::Framing framing,
                                     qsizetype contentLength)
{
    if (!isOpen() || !m_awaitingAnswer || m_streaming)
        return;
    m_streaming = true;
    m_framing = framing;
    QByteArray out = head(status, contentType, headers);
    switch (framing) {
    case FakeHttpExchange::Framing::chunked:
        out += "Transfer-Encoding: chunked\r\n";
        break;
    case FakeHttpExchange::Framing::contentLength:
        out += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
        break;
    case FakeHttpExchange::Framing::connectionClose:
        break;
    }
    out += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
    m_socket->write(out);
}

void FakeHttpConnection::writeStream(const QByteArray &data)
{
    if (!isOpen() || !m_streaming || data.isEmpty())
        return;
    if (m_framing == FakeHttpExchange::Framing::chunked)
        m_socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
    else
        m_socket->write(data);
    m_socket->flush();
}

void FakeHttpConnection::endStream()
{
    if (isOpen() && m_streaming && m_framing == FakeHttpExchange::Framing::chunked)
        m_socket->write("0\r\n\r\n");
    close();
}

void FakeHttpConnection::close()
{
    if (m_socket) {
        m_socket->flush();
        m_socket->disconnectFromHost();
    }
}
