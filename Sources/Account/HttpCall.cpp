#include "HttpCall.h"

#include "HttpStreamExchange.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};
using ExchangePtr = std::unique_ptr<HttpStreamExchange, DeleteLater>;

// The failure of an exchange that ended without a whole answer.
QString failureOf(const HttpStreamExchange &exchange)
{
    // Once the head is in, what was read is not the whole answer: never
    // hand on part of a body as if it were all of it.
    if (exchange.hasHead())
        return QStringLiteral("The network connection was lost.");
    if (exchange.outcome() == HttpStreamExchange::Outcome::malformed)
        return QStringLiteral("The server's answer could not be read.");
    return exchange.errorString();
}

} // namespace

QCoro::Task<HttpResponse> HttpCall::send(QNetworkAccessManager *network, QNetworkRequest request, QByteArray verb,
                                         QByteArray body, std::chrono::milliseconds timeout, QObject *scope)
{
    HttpResponse response;
    if (!network) {
        response.transportError = QStringLiteral("No network session is available.");
        co_return response;
    }
    ExchangePtr reply(new HttpStreamExchange(network, verb, request, body));
    // Ends the hooks on the scope and the network with this call: the
    // exchange itself is only deleted on a later turn.
    QObject context;
    bool cancelled = false;
    const auto cancel = [&cancelled, &reply] {
        cancelled = true;
        reply->abort();
    };
    QObject::connect(network, &QObject::destroyed, &context, cancel);
    if (scope)
        QObject::connect(scope, &QObject::destroyed, &context, cancel);
    // An idle time-out: any progress of the exchange starts the wait anew.
    QTimer idle;
    idle.setSingleShot(true);
    bool timedOut = false;
    QByteArray received;
    QObject::connect(&idle, &QTimer::timeout, reply.get(), [&timedOut, &reply] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &HttpStreamExchange::headReceived, &idle, [&idle] { idle.start(); });
    QObject::connect(reply.get(), &HttpStreamExchange::readyRead, &idle, [&idle, &reply, &received] {
        idle.start();
        received += reply->readAll();
    });
    idle.start(timeout);
    co_await reply->untilFinished();
    idle.stop();
    reply->disconnect(&idle);
    if (cancelled) {
        response.transportError = cancelledDescription();
    } else if (timedOut) {
        response.transportError = timedOutDescription();
    } else if (reply->outcome() == HttpStreamExchange::Outcome::complete) {
        response.isHttp = true;
        response.status = reply->status();
        response.body = received + reply->readAll();
        response.contentType = reply->rawHeader("Content-Type");
    } else {
        response.transportError = failureOf(*reply);
    }
    co_return response;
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

// One GET of a fetch, redirects not followed: the answer, its Location
// header and its final content type.
struct Hop
{
    HttpResponse response;
    QByteArray location;
};

QCoro::Task<Hop> fetchOnce(QNetworkAccessManager *network, QNetworkRequest request, const HttpFetchLimits &limits,
                           std::chrono::milliseconds remaining, QPointer<QObject> scope)
{
    Hop hop;
    HttpResponse &response = hop.response;
    // Redirects are the caller's: the exchange never follows one.
    ExchangePtr reply(new HttpStreamExchange(network, QByteArrayLiteral("GET"), request, {}));

    enum class Stop { none, timedOut, tooLarge, cancelled };
    Stop stop = Stop::none;
    QByteArray body;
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
        if (length && *length > limits.maxBodyBytes)
            abortWith(Stop::tooLarge);
    });
    QObject::connect(reply.get(), &HttpStreamExchange::readyRead, &context, [&] {
        idle.start();
        body += reply->readAll();
        if (body.size() > limits.maxBodyBytes)
            abortWith(Stop::tooLarge);
    });
    if (scope)
        QObject::connect(scope.data(), &QObject::destroyed, &context, [&abortWith] { abortWith(Stop::cancelled); });
    idle.start(limits.idleTimeout);
    if (remaining.count() > 0)
        overall.start(remaining);

    co_await reply->untilFinished();
    idle.stop();
    overall.stop();
    if (stop == Stop::none) {
        body += reply->readAll();
        if (body.size() > limits.maxBodyBytes)
            stop = Stop::tooLarge;
    }
    switch (stop) {
    case Stop::timedOut:
        response.transportError = HttpCall::timedOutDescription();
        break;
    case Stop::tooLarge:
        response.transportError = HttpCall::tooLargeDescription(limits.maxBodyBytes);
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
        Hop hop = co_await fetchOnce(network, request, limits, remaining, scopeGuard);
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
