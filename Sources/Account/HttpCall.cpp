#include "HttpCall.h"

#include "HttpStreamExchange.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};
using ExchangePtr = std::unique_ptr<HttpStreamExchange, DeleteLater>;

// The failure of an exchange that ended without a whole answer.
QString failureOf(const HttpStreamExchange &exchange)
{
    if (exchange.outcome() == HttpStreamExchange::Outcome::undecodable)
        return exchange.errorString();
    // Once the head is in, what was read is not the whole answer: never
    // hand on part of a body as if it were all of it.
    if (exchange.hasHead())
        return QStringLiteral("The network connection was lost.");
    if (exchange.outcome() == HttpStreamExchange::Outcome::malformed)
        return QStringLiteral("The server's answer could not be read.");
    return exchange.errorString();
}

// The answer of one exchange (redirects are never followed here) and its
// Location header.
struct Hop
{
    HttpResponse response;
    QByteArray location;
};

struct ExchangeLimits
{
    // Any progress of the exchange starts this wait anew.
    std::chrono::milliseconds idleTimeout{0};
    // For the whole exchange; none when 0.
    std::chrono::milliseconds overallTimeout{0};
    // The largest body taken; none when unset.
    std::optional<qint64> maxBodyBytes;
};

// Runs one exchange to its end under the limits. It is aborted, and reported
// as cancelled, when `scope` (if given) or the network session is destroyed
// first: an awaiting caller is never left suspended by an owner that went.
QCoro::Task<Hop> runExchange(QNetworkAccessManager *network, ExchangePtr reply, ExchangeLimits limits,
                             QPointer<QObject> scope)
{
    Hop hop;
    HttpResponse &response = hop.response;
    enum class Stop { none, timedOut, tooLarge, cancelled };
    Stop stop = Stop::none;
    QByteArray body;
    const auto tooLarge = [&limits](qint64 bytes) { return limits.maxBodyBytes && bytes > *limits.maxBodyBytes; };
    // Every connection below goes to this context, so none outlives the
    // locals it refers to, even when the exchange lingers after this returns.
    QObject context;
    const auto abortWith = [&stop, &reply](Stop why) {
        if (stop == Stop::none)
            stop = why;
        reply->abort();
    };
    QTimer idle;
    idle.setSingleShot(true);
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, &context, [&abortWith] { abortWith(Stop::timedOut); });
    QObject::connect(&overall, &QTimer::timeout, &context, [&abortWith] { abortWith(Stop::timedOut); });
    QObject::connect(reply.get(), &HttpStreamExchange::headReceived, &context, [&] {
        idle.start();
        // A declared length over the cap fails before any of the body arrives.
        const std::optional<qint64> length = reply->contentLength();
        if (length && tooLarge(*length))
            abortWith(Stop::tooLarge);
    });
    QObject::connect(reply.get(), &HttpStreamExchange::readyRead, &context, [&] {
        idle.start();
        body += reply->readAll();
        if (tooLarge(body.size()))
            abortWith(Stop::tooLarge);
    });
    const auto cancel = [&abortWith] { abortWith(Stop::cancelled); };
    QObject::connect(network, &QObject::destroyed, &context, cancel);
    if (scope)
        QObject::connect(scope.data(), &QObject::destroyed, &context, cancel);
    idle.start(limits.idleTimeout);
    if (limits.overallTimeout.count() > 0)
        overall.start(limits.overallTimeout);

    co_await reply->untilFinished();
    idle.stop();
    overall.stop();
    if (stop == Stop::none) {
        body += reply->readAll();
        if (tooLarge(body.size()))
            stop = Stop::tooLarge;
    }
    switch (stop) {
    case Stop::timedOut:
        response.transportError = HttpCall::timedOutDescription();
        break;
    case Stop::tooLarge:
        response.transportError = HttpCall::tooLargeDescription(*limits.maxBodyBytes);
        break;
    case Stop::cancelled:
        response.transportError = HttpCall::cancelledDescription();
        break;
    case Stop::none:
        if (reply->outcome() == HttpStreamExchange::Outcome::complete) {
            response.isHttp = true;
            response.status = reply->status();
            response.body = std::move(body);
            response.contentType = reply->rawHeader("Content-Type");
            hop.location = reply->rawHeader("Location");
        } else {
            response.transportError = failureOf(*reply);
        }
        break;
    }
    co_return hop;
}

} // namespace

QCoro::Task<HttpResponse> HttpCall::send(QNetworkAccessManager *network, QNetworkRequest request, QByteArray verb,
                                         QByteArray body, HttpCallLimits callLimits, QObject *scope)
{
    if (!network) {
        HttpResponse response;
        response.transportError = QStringLiteral("No network session is available.");
        co_return response;
    }
    ExchangeLimits limits;
    limits.idleTimeout = callLimits.idleTimeout;
    limits.overallTimeout = callLimits.totalTimeout;
    limits.maxBodyBytes = callLimits.maxBodyBytes;
    ExchangePtr reply(new HttpStreamExchange(network, verb, request, body));
    reply->setMaxDecodedBytes(limits.maxBodyBytes ? *limits.maxBodyBytes : callLimits.maxBodyBytes);
    Hop hop = co_await runExchange(network, std::move(reply), limits, scope);
    co_return std::move(hop.response);
}

QString HttpCall::timedOutDescription()
{
    return QStringLiteral("The request timed out.");
}

QString HttpCall::cancelledDescription()
{
    return QStringLiteral("The request was cancelled.");
}

QString HttpCall::tooLargeDescription(qint64 maxBodyBytes)
{
    const qint64 megabytes = maxBodyBytes / (1024 * 1024);
    if (megabytes > 0 && megabytes * 1024 * 1024 == maxBodyBytes)
        return QStringLiteral("The response is larger than %1 MB.").arg(megabytes);
    return QStringLiteral("The response is larger than %1 bytes.").arg(maxBodyBytes);
}

QString HttpCall::redirectRefusedDescription()
{
    return QStringLiteral("The server redirected to an address that is not allowed (only https is followed).");
}

namespace {

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

QCoro::Task<HttpResponse> HttpCall::fetch(QNetworkAccessManager *network, QNetworkRequest request,
                                          HttpFetchLimits limits, QObject *scope)
{
    HttpResponse response;
    if (!network) {
        response.transportError = QStringLiteral("No network session is available.");
        co_return response;
    }
    QPointer<QObject> scopeGuard(scope);
    // Redirects are followed here, hop by hop, so that every hop is checked
    // before it is asked and each answer's headers are its own.
    QDeadlineTimer deadline(limits.totalTimeout.count() > 0 ? limits.totalTimeout.count() : -1);
    QUrl url = request.url();
    for (int hops = 0;; ++hops) {
        if (scope && !scopeGuard) {
            response = HttpResponse();
            response.transportError = cancelledDescription();
            co_return response;
        }
        std::chrono::milliseconds remaining{0};
        if (!deadline.isForever()) {
            remaining = std::chrono::milliseconds(deadline.remainingTime());
            if (remaining.count() <= 0) {
                response = HttpResponse();
                response.transportError = timedOutDescription();
                co_return response;
            }
        }
        request.setUrl(url);
        // Redirects are the caller's: the exchange never follows one.
        ExchangeLimits hopLimits;
        hopLimits.idleTimeout = limits.idleTimeout;
        hopLimits.overallTimeout = remaining;
        hopLimits.maxBodyBytes = limits.maxBodyBytes;
        ExchangePtr reply(new HttpStreamExchange(network, QByteArrayLiteral("GET"), request, {}));
        reply->setMaxDecodedBytes(limits.maxBodyBytes);
        Hop hop = co_await runExchange(network, std::move(reply), hopLimits, scopeGuard);
        if (!hop.response.isHttp || !isRedirect(hop.response.status) || hop.location.isEmpty())
            co_return std::move(hop.response);
        const QUrl target = url.resolved(QUrl::fromEncoded(hop.location));
        response = HttpResponse();
        if (!limits.redirectAllowed || !target.isValid() || !limits.redirectAllowed(target)) {
            response.transportError = redirectRefusedDescription();
            co_return response;
        }
        if (hops >= limits.maxRedirects) {
            response.transportError = QStringLiteral("The server redirected too many times.");
            co_return response;
        }
        url = target;
    }
}
