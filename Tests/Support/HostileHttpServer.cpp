#include "HostileHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <future>
#include <memory>

HostileHttpServer::HostileHttpServer(Body body)
    : m_body(body)
{
    if (m_body == Body::gzipBomb)
        m_bomb = gzipOfZeros(qint64(64) * 1024 * 1024);
    std::promise<QUrl> listening;
    std::future<QUrl> address = listening.get_future();
    QObject::connect(&m_thread, &QThread::started, [this, &listening] {
        // Lives and dies on the server's thread.
        auto *server = new QTcpServer;
        QObject::connect(&m_thread, &QThread::finished, server, [server] { delete server; }, Qt::DirectConnection);
        QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
            while (QTcpSocket *socket = server->nextPendingConnection()) {
                socket->setParent(server);
                auto request = std::make_shared<QByteArray>();
                auto *pump = new QTimer(socket);
                pump->setInterval(0);
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, pump] {
                    pump->stop();
                    socket->deleteLater();
                    {
                        const std::lock_guard lock(m_mutex);
                        ++m_closed;
                    }
                    m_closedChanged.notify_all();
                });
                QObject::connect(pump, &QTimer::timeout, socket, [socket] {
                    static const QByteArray chunk = "4000\r\n" + QByteArray(0x4000, 'x') + "\r\n";
                    while (socket->bytesToWrite() < 16 * chunk.size())
                        socket->write(chunk);
                });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request, pump] {
                    const bool hadHead = request->contains("\r\n\r\n");
                    *request += socket->readAll();
                    if (hadHead || !request->contains("\r\n\r\n"))
                        return;
                    if (m_body == Body::gzipBomb) {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
                                      "Content-Length: "
                                      + QByteArray::number(m_bomb.size()) + "\r\n\r\n" + m_bomb);
                    } else {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n");
                        pump->start();
                    }
                });
            }
        });
        const bool ok = server->listen(QHostAddress::LocalHost);
        listening.set_value(ok ? QUrl(QStringLiteral("http://127.0.0.1:%1/posting").arg(server->serverPort())) : QUrl());
    });
    m_thread.start();
    m_url = address.get();
}

HostileHttpServer::~HostileHttpServer()
{
    m_thread.quit();
    m_thread.wait();
}

bool HostileHttpServer::waitForReaderToClose(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_closedChanged.wait_for(lock, timeout, [this] { return m_closed > 0; });
}

int HostileHttpServer::closedConnections()
{
    const std::lock_guard lock(m_mutex);
    return m_closed;
}

QByteArray HostileHttpServer::gzipOfZeros(qint64 inflated)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1024 * 1024, '\0');
    QByteArray out;
    char buffer[64 * 1024];
    for (qint64 left = inflated; left >= 0; left -= zeros.size()) {
        const bool last = left <= zeros.size();
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        z.avail_in = uInt(last ? left : zeros.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&z);
    return out;
}
