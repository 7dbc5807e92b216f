#include "HttpStreamExchange.h"

#include "AppVersion.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QSslSocket>
#include <QTcpSocket>

namespace {

// Headers this exchange writes itself.
bool isOwnHeader(const QByteArray &name)
{
    for (const char *own : {"Host", "Content-Length", "Connection", "Transfer-Encoding", "Accept-Encoding", "TE",
                            "Upgrade", "Keep-Alive", "Proxy-Connection"}) {
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

HttpStreamExchange::HttpStreamExchange(QNetworkAccessManager *network, QByteArray method,
                                       const QNetworkRequest &request, QByteArray body, QObject *parent)
    : HttpStreamExchange(proxyFor(network, request.url()), std::move(method), request, std::move(body), parent)
{
}

HttpStreamExchange::HttpStreamExchange(const QNetworkProxy &proxy, QByteArray method, const QNetworkRequest &request,
                                       QByteArray body, QObject *parent)
    : QObject(parent)
    , m_method(std::move(method))
    , m_request(request)
    , m_body(std::move(body))
    , m_parser(m_method == "HEAD")
{
    start(proxy);
}

HttpStreamExchange::~HttpStreamExchange()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QNetworkProxy HttpStreamExchange::proxyFor(QNetworkAccessManager *network, const QUrl &url)
{
    if (!network || isLoopbackHost(url.host()))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    QNetworkProxy proxy = network->proxy();
    if (proxy.type() == QNetworkProxy::DefaultProxy) {
        const QNetworkProxyQuery query(url);
        const QList<QNetworkProxy> proxies = network->proxyFactory() ? network->proxyFactory()->queryProxy(query)
                                                                     : QNetworkProxyFactory::proxyForQuery(query);
        proxy = proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first();
    }
    if (proxy.type() == QNetworkProxy::DefaultProxy || proxy.type() == QNetworkProxy::FtpCachingProxy)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return proxy;
}

void HttpStreamExchange::start(QNetworkProxy proxy)
{
    const QUrl url = m_request.url();
    const bool secure = url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    const bool plain = url.scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0;
    QString failure;
    if ((!secure && !plain) || url.host().isEmpty())
        failure = QStringLiteral("Protocol \"%1\" is unknown").arg(url.scheme());
    else if (secure && !QSslSocket::supportsSsl())
        failure = QStringLiteral("TLS is not available on this system.");
    if (!failure.isEmpty()) {
        // Callers connect after construction: report on a later turn.
        QMetaObject::invokeMethod(
            this, [this, failure] { settle(Outcome::transportError, failure); }, Qt::QueuedConnection);
        return;
    }

    QString host = url.host();
    quint16 port = quint16(url.port(secure ? 443 : 80));
    if (proxy.type() == QNetworkProxy::HttpCachingProxy) {
        if (plain) {
            // A forwarding proxy takes the whole address as the request target.
            host = proxy.hostName();
            port = proxy.port();
            m_absoluteTarget = true;
            proxy = QNetworkProxy(QNetworkProxy::NoProxy);
        } else {
            proxy.setType(QNetworkProxy::HttpProxy); // a tunnel through it
        }
    }

    if (secure) {
        auto *socket = new QSslSocket(this);
        QSslConfiguration tls = m_request.sslConfiguration();
        tls.setAllowedNextProtocols({QByteArray(QSslConfiguration::NextProtocolHttp1_1)});
        socket->setSslConfiguration(tls);
        m_socket = socket;
        connect(socket, &QSslSocket::encrypted, this, &HttpStreamExchange::sendRequest);
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QAbstractSocket::connected, this, &HttpStreamExchange::sendRequest);
    }
    m_socket->setProxy(proxy);
    connect(m_socket, &QAbstractSocket::readyRead, this, &HttpStreamExchange::onReadyRead);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HttpStreamExchange::onClosed);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &HttpStreamExchange::onSocketError);
    if (secure)
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(host, port);
    else
        m_socket->connectToHost(host, port);
}

void HttpStreamExchange::sendRequest()
{
    if (isFinished())
        return;
    const QUrl url = m_request.url();
    QByteArray target;
    if (m_absoluteTarget) {
        target = url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    } else {
        target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray hostHeader = url.host(QUrl::FullyEncoded).toLatin1();
    if (hostHeader.contains(':'))
        hostHeader = '[' + hostHeader + ']';
    if (url.port() != -1)
        hostHeader += ':' + QByteArray::number(url.port());

    QByteArray head = m_method + ' ' + target + " HTTP/1.1\r\nHost: " + hostHeader + "\r\n";
    for (const QByteArray &name : m_request.rawHeaderList()) {
        if (!isOwnHeader(name))
            head += name + ": " + m_request.rawHeader(name) + "\r\n";
    }
    // Some services refuse clients that do not say who they are (SEC's
    // full-text search, many career sites).
    if (!m_request.hasRawHeader("User-Agent"))
        head += "User-Agent: " + AppVersion::userAgent() + "\r\n";
    if (!m_body.isEmpty() || m_method == "POST" || m_method == "PUT" || m_method == "PATCH")
        head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    head += "Accept-Encoding: identity\r\nConnection: close\r\n\r\n";
    m_socket->write(head + m_body);
}

void HttpStreamExchange::onReadyRead()
{
    if (isFinished() || !m_socket)
        return;
    const bool hadHead = m_parser.hasHead();
    const qint64 hadBody = m_parser.bodyBytesAvailable();
    m_parser.feed(m_socket->readAll());
    report(hadHead, hadBody);
}

void HttpStreamExchange::onClosed()
{
    if (isFinished() || !m_socket)
        return;
    const bool hadHead = m_parser.hasHead();
    const qint64 hadBody = m_parser.bodyBytesAvailable();
    m_parser.feed(m_socket->readAll());
    m_parser.finishInput();
    report(hadHead, hadBody);
}

void HttpStreamExchange::onSocketError()
{
    if (isFinished() || !m_socket)
        return;
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        onClosed();
        return;
    }
    // Whatever was read before the failure still counts, and may be whole.
    const bool hadHead = m_parser.hasHead();
    const qint64 hadBody = m_parser.bodyBytesAvailable();
    m_parser.feed(m_socket->readAll());
    if (m_parser.state() == HttpResponseParser::State::complete || m_parser.state() == HttpResponseParser::State::failed) {
        report(hadHead, hadBody);
        return;
    }
    const QString error = m_socket->errorString();
    if (report(hadHead, hadBody))
        settle(Outcome::transportError, error);
}

bool HttpStreamExchange::report(bool hadHead, qint64 hadBody)
{
    Q_UNUSED(hadBody);
    QPointer<HttpStreamExchange> alive(this);
    if (!hadHead && m_parser.hasHead()) {
        const QByteArray encoding = m_parser.header("Content-Encoding");
        const ContentDecoder::Coding coding = ContentDecoder::codingOf(encoding);
        if (coding == ContentDecoder::Coding::unsupported) {
            settle(Outcome::undecodable,
                   QStringLiteral("The server sent its answer in an encoding Kelvrin doesn't read (%1).")
                       .arg(QString::fromLatin1(encoding.trimmed()).toHtmlEscaped()));
            return false;
        }
        m_coding = coding;
        m_decoder = std::make_unique<ContentDecoder>(coding, m_maxDecodedBytes);
        Q_EMIT headReceived();
        if (!alive || isFinished())
            return false;
    }
    if (m_decoder && m_parser.bodyBytesAvailable() > 0) {
        const qint64 had = m_decoded.size();
        const QByteArray encoded = m_parser.takeBody();
        m_encodedBytes += encoded.size();
        if (!m_decoder->decode(encoded, m_decoded)) {
            settle(Outcome::undecodable, undecodableText());
            return false;
        }
        if (m_decoded.size() > had) {
            Q_EMIT readyRead();
            if (!alive)
                return false;
        }
    }
    if (isFinished())
        return true;
    switch (m_parser.state()) {
    case HttpResponseParser::State::complete:
        // A compressed body must also end where its own stream says.
        if (m_encodedBytes > 0 && m_coding != ContentDecoder::Coding::identity && !m_decoder->isComplete()) {
            settle(Outcome::undecodable, undecodableText());
            break;
        }
        settle(Outcome::complete, {});
        break;
    case HttpResponseParser::State::failed:
        settle(m_parser.failure() == HttpResponseParser::Failure::cut ? Outcome::cut : Outcome::malformed,
               m_parser.failureDetail());
        break;
    default:
        return true;
    }
    return bool(alive);
}

QString HttpStreamExchange::undecodableText()
{
    return QStringLiteral("The server's compressed answer could not be unpacked.");
}

void HttpStreamExchange::abort()
{
    if (isFinished())
        return;
    settle(Outcome::aborted, QStringLiteral("Operation canceled"));
}

void HttpStreamExchange::settle(Outcome outcome, QString error)
{
    if (isFinished())
        return;
    m_outcome = outcome;
    m_errorString = std::move(error);
    if (m_socket) {
        // One request per connection: close it, whatever the server meant to do.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    Q_EMIT finished();
}
