#include "HttpCall.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>

#include <zlib.h>

using namespace std::chrono_literals;
using TestEnvironment::runTask;

namespace {

// Answers every request with one fixed answer, then closes.
class CannedServer
{
public:
    explicit CannedServer(QByteArray answer)
        : m_answer(std::move(answer))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(m_answer);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(m_server.serverPort())); }

private:
    QByteArray m_answer;
    QTcpServer m_server;
};

QByteArray compressed(const QByteArray &data, int windowBits)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray answer(const QByteArray &encoding, const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: " + encoding
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

HttpResponse fetch(const QByteArray &raw, qint64 maxBodyBytes = 1024 * 1024)
{
    CannedServer server(raw);
    EXPECT_TRUE(server.listen());
    QNetworkAccessManager network;
    HttpFetchLimits limits;
    limits.idleTimeout = 5s;
    limits.totalTimeout = 10s;
    limits.maxBodyBytes = maxBodyBytes;
    return runTask(HttpCall::fetch(&network, QNetworkRequest(server.url()), limits), 15s);
}

} // namespace

// A server that compresses although asked not to: gzip and deflate (wrapped
// or raw) are unpacked; any other coding, or a damaged stream, fails with a
// reason instead of handing binary on as the page.
TEST(ContentEncodingTest, CompressedBodiesAreUnpackedOrRefused)
{
    const QByteArray page = "<html><body><p>Staff Security Engineer</p></body></html>";
    struct Case
    {
        const char *name;
        QByteArray raw;
        std::optional<QByteArray> body;
        QString error;
    };
    QByteArray damaged = compressed(page, 15 + 16);
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    const QList<Case> cases = {
        {"gzip", answer("gzip", compressed(page, 15 + 16)), page, {}},
        {"x-gzip", answer("x-gzip", compressed(page, 15 + 16)), page, {}},
        {"zlib deflate", answer("deflate", compressed(page, 15)), page, {}},
        {"raw deflate", answer("deflate", compressed(page, -15)), page, {}},
        {"identity", answer("identity", page), page, {}},
        {"brotli", answer("br", "\x1b\x03"), std::nullopt,
         QStringLiteral("The server sent its answer in an encoding Kelvrin doesn't read (br).")},
        {"damaged gzip", answer("gzip", damaged), std::nullopt, QStringLiteral("The server's compressed answer could not be unpacked.")},
        {"cut gzip", answer("gzip", compressed(page, 15 + 16).left(20)), std::nullopt,
         QStringLiteral("The server's compressed answer could not be unpacked.")},
    };
    for (const Case &c : cases) {
        const HttpResponse response = fetch(c.raw);
        if (c.body) {
            EXPECT_TRUE(response.isHttp) << c.name << ": " << response.transportError.toStdString();
            EXPECT_EQ(response.body, *c.body) << c.name;
        } else {
            EXPECT_FALSE(response.isHttp) << c.name;
            EXPECT_EQ(response.transportError, c.error) << c.name;
        }
    }
}

// The cap holds on the inflated size: a small body that unpacks to far more is refused.
TEST(ContentEncodingTest, TheBodyCapCountsTheInflatedSize)
{
    const QByteArray bomb = compressed(QByteArray(64 * 1024 * 1024, ' '), 15 + 16);
    ASSERT_LT(bomb.size(), 1024 * 1024);
    const HttpResponse response = fetch(answer("gzip", bomb), 2 * 1024 * 1024);
    EXPECT_FALSE(response.isHttp);
    EXPECT_EQ(response.transportError, HttpCall::tooLargeDescription(2 * 1024 * 1024));
}
