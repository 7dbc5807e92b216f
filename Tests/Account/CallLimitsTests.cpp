#include "HttpCall.h"
#include "KelvrinAPIClient.h"
#include "SupabaseAuthClient.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <stdexcept>

using namespace std::chrono_literals;
using TestEnvironment::runTask;

namespace {

// A server on 127.0.0.1 that answers every request with a chunked body that
// never ends: a byte at a time now and then, or as fast as the socket takes it.
class TricklingServer
{
public:
    enum class Pace { slow, flood };

    explicit TricklingServer(Pace pace)
        : m_pace(pace)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        m_ticks.setInterval(m_pace == Pace::slow ? 20ms : 0ms);
        QObject::connect(&m_ticks, &QTimer::timeout, &m_server, [this] { feed(); });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    int requestCount() const { return m_requests; }
    int openConnections() const
    {
        int open = 0;
        for (const auto &socket : m_sockets)
            open += socket && socket->state() == QAbstractSocket::ConnectedState;
        return open;
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(&m_server);
            m_sockets.append(socket);
            auto request = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                const bool hadHead = request->contains("\r\n\r\n");
                *request += socket->readAll();
                if (hadHead || !request->contains("\r\n\r\n"))
                    return;
                ++m_requests;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
                m_streaming.append(socket);
                m_ticks.start();
            });
        }
    }

    void feed()
    {
        static const QByteArray slowChunk = "1\r\n \r\n";
        static const QByteArray bigChunk = "4000\r\n" + QByteArray(0x4000, ' ') + "\r\n";
        for (const auto &socket : m_streaming) {
            if (!socket || socket->state() != QAbstractSocket::ConnectedState)
                continue;
            if (m_pace == Pace::slow)
                socket->write(slowChunk);
            else if (socket->bytesToWrite() < 4 * bigChunk.size())
                socket->write(bigChunk);
        }
    }

    Pace m_pace;
    QTcpServer m_server;
    QTimer m_ticks;
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<QPointer<QTcpSocket>> m_streaming;
    int m_requests = 0;
};

// The text of the error a call ends with.
QString failureOf(const std::function<QCoro::Task<void>()> &call)
{
    try {
        runTask(call(), 5s);
    } catch (const UserFacingError &error) {
        return error.description();
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no error>");
}

struct LimitCase
{
    const char *name;
    TricklingServer::Pace pace;
    HttpCallLimits limits;
    QString expected;
};

// A server that keeps an answer coming, slowly or in bulk, never resets the
// idle time-out: only the total time limit and the body cap end the call.
TEST(CallLimitsTest, ABackendOrAuthCallThatNeverEndsIsCutOff)
{
    const QList<LimitCase> cases = {
        {"trickled answer", TricklingServer::Pace::slow,
         HttpCallLimits{.idleTimeout = 2s, .totalTimeout = 300ms, .maxBodyBytes = 1024 * 1024},
         HttpCall::timedOutDescription()},
        {"endless answer", TricklingServer::Pace::flood,
         HttpCallLimits{.idleTimeout = 2s, .totalTimeout = 30s, .maxBodyBytes = 1024 * 1024},
         HttpCall::tooLargeDescription(1024 * 1024)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TricklingServer server(c.pace);
        ASSERT_TRUE(server.listen());

        KelvrinAPIClient backend(server.baseUrl(), nullptr, c.limits);
        EXPECT_EQ(failureOf([&]() -> QCoro::Task<void> {
                      co_await backend.coachingProfile(QStringLiteral("token"));
                  }),
                  c.expected);

        SupabaseAuthClient auth(server.baseUrl(), QStringLiteral("key"), nullptr, c.limits);
        EXPECT_EQ(failureOf(
                      [&]() -> QCoro::Task<void> { co_await auth.refresh(QStringLiteral("refresh")); }),
                  SupabaseAuthError::transport(c.expected).description());

        EXPECT_EQ(server.requestCount(), 2);
        // Both calls closed their connections.
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return server.openConnections() == 0; }, 5s));
    }
}

} // namespace
