// One long server-sent-event line read by the advice client over a real
// loopback socket: the server sends it 1 KB at a time, one piece per turn of
// the event loop, as a slow or hostile server does; the client's exchange
// collects the pieces until the line ends. Linear reading keeps the cost per
// byte flat as the line grows.
#include "ChatHttpExchange.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// Answers one POST with a close-framed body: the line, 1 KB a turn.
class LineServer
{
public:
    explicit LineServer(QByteArray line)
        : m_line(std::move(line))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                auto head = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                    const bool hadHead = head->contains("\r\n\r\n");
                    *head += socket->readAll();
                    if (hadHead || !head->contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
                    send(socket, 0);
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v2/llm/chat").arg(m_server.serverPort())); }

private:
    void send(QPointer<QTcpSocket> socket, qsizetype at)
    {
        if (!socket)
            return;
        if (at >= m_line.size()) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(m_line.mid(at, 1024));
        socket->flush();
        QTimer::singleShot(0, socket, [this, socket, at] { send(socket, at + 1024); });
    }

    QByteArray m_line;
    QTcpServer m_server;
};

QCoro::Task<void> readOneLine(ChatHttpExchange *exchange, qsizetype *length, bool *done)
{
    try {
        co_await exchange->waitForHead();
        if (const std::optional<QByteArray> line = co_await exchange->readLine())
            *length = line->size();
    } catch (...) {
    }
    *done = true;
}

void BM_LongEventLineOverSocket(benchmark::State &state)
{
    const qsizetype size = state.range(0) * 1024;
    const QByteArray line = "data: {\"choices\":[{\"delta\":{\"content\":\"" + QByteArray(size - 48, 'w') + "\"}}]}\n";
    LineServer server(line);
    QNetworkAccessManager network;
    QNetworkRequest request(server.url());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (auto _ : state) {
        auto *exchange = new ChatHttpExchange(&network, request, QByteArrayLiteral("{}"), ChatHttpExchange::Timeouts{});
        qsizetype length = 0;
        bool done = false;
        auto reading = readOneLine(exchange, &length, &done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        delete exchange;
        if (length != line.size()) {
            state.SkipWithError("the line did not arrive whole");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * line.size());
}
BENCHMARK(BM_LongEventLineOverSocket)
    ->Name("Advice/LongEventLineOverSocket")
    ->Arg(64)
    ->Arg(256)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
