#include "HttpCall.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QDeadlineTimer>
#include <QTimer>

QCoro::Task<HttpResponse> HttpCall::send(QNetworkAccessManager *network, QNetworkRequest request, QByteArray verb,
                                         QByteArray body, std::chrono::milliseconds timeout)
{
    HttpResponse response;
    if (!network) {
        response.transportError = QStringLiteral("No network session is available.");
        co_return response;
    }
    QPointer<QNetworkReply> reply = network->sendCustomRequest(request, verb, body);
    // An idle time-out: any progress of the exchange starts the wait anew.
    QTimer idle;
    idle.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&idle, &QTimer::timeout, reply.data(), [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    const auto progressed = [&idle] { idle.start(); };
    QObject::connect(reply.data(), &QNetworkReply::uploadProgress, &idle, progressed);
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, &idle, progressed);
    idle.start(timeout);
    co_await reply.data();
    idle.stop();
    if (!reply) {
        response.transportError = cancelledDescription();
        co_return response;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut) {
        response.transportError = timedOutDescription();
    } else if (status.isValid()) {
        response.isHttp = true;
        response.status = status.toInt();
        response.body = reply->readAll();
    } else if (reply->error() == QNetworkReply::TimeoutError) {
        response.transportError = timedOutDescription();
    } else {
        response.transportError = reply->errorString();
    }
    reply->deleteLater();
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply = network->get(request);

    enum class Stop { none, timedOut, tooLarge, cancelled };
    Stop stop = Stop::none;
    QByteArray body;
    // Every connection below goes to this context, so none outlives the
    // locals it refers to, even when the reply lingers after this returns.
    QObject context;
    const auto abortWith = [&stop, reply](Stop why) {
        if (stop == Stop::none)
            stop = why;
        if (reply)
            reply->abort();
    };
    QTimer idle;
    idle.setSingleShot(true);
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, &context, [&abortWith] { abortWith(Stop::timedOut); });
    QObject::connect(&overall, &QTimer::timeout, &context, [&abortWith] { abortWith(Stop::timedOut); });
    QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, &context, [&, reply] {
        // A declared length over the cap fails before any of the body arrives.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limits.maxBodyBytes)
            abortWith(Stop::tooLarge);
    });
    QObject::connect(reply.data(), &QIODevice::readyRead, &context, [&, reply] {
        idle.start();
        body += reply->readAll();
        if (body.size() > limits.maxBodyBytes)
            abortWith(Stop::tooLarge);
    });
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, &idle, [&idle] { idle.start(); });
    if (scope)
        QObject::connect(scope.data(), &QObject::destroyed, &context, [&abortWith] { abortWith(Stop::cancelled); });
    idle.start(limits.idleTimeout);
    if (remaining.count() > 0)
        overall.start(remaining);

    co_await reply.data();
    idle.stop();
    overall.stop();
    if (!reply) {
        response.transportError = HttpCall::cancelledDescription();
        co_return hop;
    }
    if (stop == Stop::none) {
        body += reply->readAll();
        if (body.size() > limits.maxBodyBytes)
            stop = Stop::tooLarge;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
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
        if (status.isValid()) {
            response.isHttp = true;
            response.status = status.toInt();
            response.body = std::move(body);
            response.contentType = reply->rawHeader("Content-Type");
            hop.location = reply->rawHeader("Location");
        } else if (reply->error() == QNetworkReply::TimeoutError) {
            response.transportError = HttpCall::timedOutDescription();
        } else {
            response.transportError = reply->errorString();
        }
        break;
    }
    reply->deleteLater();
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
