#include "TricklingServer.h"

#include <memory>

using namespace std::chrono_literals;

TricklingServer::TricklingServer(Pace pace, QByteArray lineStart)
    : m_pace(pace)
    , m_lineStart(std::move(lineStart))
{
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    m_ticks.setInterval(m_pace == Pace::slow ? 20ms : 0ms);
    QObject::connect(&m_ticks, &QTimer::timeout, &m_server, [this] { feed(); });
}

QUrl TricklingServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

int TricklingServer::openConnections() const
{
    int open = 0;
    for (const auto &socket : m_sockets)
        open += socket && socket->state() == QAbstractSocket::ConnectedState;
    return open;
}

void TricklingServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(&m_server);
        m_sockets.append(socket);
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this](qint64 bytes) { m_bytesSent += bytes; });
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            const bool hadHead = request->contains("\r\n\r\n");
            *request += socket->readAll();
            if (hadHead || !request->contains("\r\n\r\n"))
                return;
            ++m_requests;
            m_heads.append(request->left(request->indexOf("\r\n\r\n") + 2));
            socket->write(m_lineStart.isEmpty()
                              ? QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: "
                                           "chunked\r\n\r\n")
                              : m_lineStart);
            m_streaming.append(socket);
            m_ticks.start();
        });
    }
}

void TricklingServer::feed()
{
    static const QByteArray slowChunk = "1\r\n \r\n";
    static const QByteArray bigChunk = "4000\r\n" + QByteArray(0x4000, ' ') + "\r\n";
    static const QByteArray slowLine = " ";
    static const QByteArray bigLine(0x4000, ' ');
    const bool inLine = !m_lineStart.isEmpty();
    const QByteArray &slow = inLine ? slowLine : slowChunk;
    const QByteArray &big = inLine ? bigLine : bigChunk;
    for (const auto &socket : m_streaming) {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        if (m_pace == Pace::slow)
            socket->write(slow);
        else if (socket->bytesToWrite() < 4 * big.size())
            socket->write(big);
    }
}
