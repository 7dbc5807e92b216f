#pragma once

#include "ContentDecoder.h"
#include "HttpResponseParser.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>

#include <coroutine>
#include <memory>
#include <utility>

class QAbstractSocket;
class QNetworkAccessManager;

// One HTTP/1.1 request on a connection of its own, its answer read as it
// arrives. Unlike a QNetworkReply it tells for certain whether the body
// ended where its framing says: a chunked body that lost its last chunk, or
// a body short of its Content-Length, finishes as cut, never as complete.
// TLS for https (the request's TLS configuration, HTTP/1.1 only) and the
// network session's proxy are honoured. No redirects, no caching; the
// request asks for no compression, but a body the server gzips or deflates
// anyway is inflated (up to setMaxDecodedBytes), and one in any other coding
// fails as undecodable; the connection closes after the answer. The request names the app as its User-Agent unless it sets one.
// Time-outs are the caller's. Main thread of its owner.
class HttpStreamExchange : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { pending, complete, cut, malformed, transportError, aborted, undecodable };

    // `network` gives the proxy to use; none when null. Sending starts at once.
    HttpStreamExchange(QNetworkAccessManager *network, QByteArray method, const QNetworkRequest &request,
                       QByteArray body, QObject *parent = nullptr);
    // Through the proxy given (proxyFor, found on the network session's
    // thread), so that the exchange may run on a thread of its own.
    HttpStreamExchange(const QNetworkProxy &proxy, QByteArray method, const QNetworkRequest &request,
                       QByteArray body, QObject *parent = nullptr);
    ~HttpStreamExchange() override;

    bool hasHead() const { return m_parser.hasHead(); }
    int status() const { return m_parser.hasHead() ? m_parser.status() : 0; }
    QByteArray rawHeader(QByteArrayView name) const { return m_parser.header(name); }
    std::optional<qint64> contentLength() const { return m_parser.contentLength(); }

    // The body as decoded so far.
    qint64 bytesAvailable() const { return m_decoded.size(); }
    QByteArray readAll() { return std::exchange(m_decoded, QByteArray()); }
    // The most an encoded body may inflate to; one byte more is handed on
    // for the caller's own size check. Default: 64 MB.
    void setMaxDecodedBytes(qint64 bytes) { m_maxDecodedBytes = bytes; }

    bool isFinished() const { return m_outcome != Outcome::pending; }
    Outcome outcome() const { return m_outcome; }
    // What went wrong, in words for the log (the socket's, the parser's or
    // ours); for undecodable, in words for the user.
    const QString &errorString() const { return m_errorString; }

    // Stops at once; finished() follows unless already finished.
    void abort();

    // `co_await exchange->untilFinished()` resumes once the exchange has
    // finished (at once when it already has).
    struct UntilFinished
    {
        HttpStreamExchange *exchange;
        bool await_ready() const noexcept { return exchange->isFinished(); }
        void await_suspend(std::coroutine_handle<> handle) const
        {
            QObject::connect(
                exchange, &HttpStreamExchange::finished, exchange, [handle] { handle.resume(); },
                Qt::SingleShotConnection);
        }
        void await_resume() const noexcept {}
    };
    UntilFinished untilFinished() { return {this}; }

    // "The server's compressed answer could not be unpacked."
    static QString undecodableText();

    // The proxy a request to `url` goes through on this network session.
    static QNetworkProxy proxyFor(QNetworkAccessManager *network, const QUrl &url);

Q_SIGNALS:
    void headReceived();
    void readyRead();
    // Exactly once, possibly before any head.
    void finished();

private:
    void start(QNetworkProxy proxy);
    void sendRequest();
    void onReadyRead();
    void onClosed();
    void onSocketError();
    void settle(Outcome outcome, QString error);
    // Emits what the parser's progress calls for; false when this was deleted.
    bool report(bool hadHead, qint64 hadBody);

    QByteArray m_method;
    QNetworkRequest m_request;
    QByteArray m_body;
    QAbstractSocket *m_socket = nullptr;
    bool m_absoluteTarget = false;
    HttpResponseParser m_parser;
    std::unique_ptr<ContentDecoder> m_decoder;
    ContentDecoder::Coding m_coding = ContentDecoder::Coding::identity;
    qint64 m_encodedBytes = 0;
    qint64 m_maxDecodedBytes = 64 * 1024 * 1024;
    QByteArray m_decoded;
    Outcome m_outcome = Outcome::pending;
    QString m_errorString;
};
