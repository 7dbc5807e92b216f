#include "HttpCall.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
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

QCoro::Task<HttpResponse> HttpCall::fetch(QNetworkAccessManager *network, QNetworkRequest request,
                                          HttpFetchLimits limits, QObject *scope)
{
    HttpResponse response;
    if (!network) {
        response.transportError = QStringLiteral("No network session is available.");
        co_return response;
    }
    QPointer<QObject> scopeGuard(scope);
    if (scope && !scopeGuard) {
        response.transportError = cancelledDescription();
        co_return response;
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(limits.maxRedirects);
    QPointer<QNetworkReply> reply = network->get(request);

    enum class Stop { none, timedOut, tooLarge, redirectRefused, cancelled };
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
    QObject::connect(reply.data(), &QNetworkReply::redirected, &context, [&, reply](const QUrl &target) {
        if (limits.redirectAllowed && limits.redirectAllowed(target)) {
            body.clear();
            Q_EMIT reply->redirectAllowed();
        } else {
            abortWith(Stop::redirectRefused);
        }
    });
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
        QObject::connect(scope, &QObject::destroyed, &context, [&abortWith] { abortWith(Stop::cancelled); });
    idle.start(limits.idleTimeout);
    if (limits.totalTimeout.count() > 0)
        overall.start(limits.totalTimeout);

    co_await reply.data();
    idle.stop();
    overall.stop();
    if (!reply) {
        response.transportError = cancelledDescription();
        co_return response;
    }
    if (stop == Stop::none) {
        body += reply->readAll();
        if (body.size() > limits.maxBodyBytes)
            stop = Stop::tooLarge;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    switch (stop) {
    case Stop::timedOut:
        response.transportError = timedOutDescription();
        break;
    case Stop::tooLarge:
        response.transportError = tooLargeDescription(limits.maxBodyBytes);
        break;
    case Stop::redirectRefused:
        response.transportError = redirectRefusedDescription();
        break;
    case Stop::cancelled:
        response.transportError = cancelledDescription();
        break;
    case Stop::none:
        if (status.isValid() && reply->error() != QNetworkReply::TooManyRedirectsError
            && reply->error() != QNetworkReply::InsecureRedirectError) {
            response.isHttp = true;
            response.status = status.toInt();
            response.body = std::move(body);
            response.contentType = reply->rawHeader("Content-Type");
        } else if (reply->error() == QNetworkReply::TooManyRedirectsError) {
            response.transportError = QStringLiteral("The server redirected too many times.");
        } else if (reply->error() == QNetworkReply::TimeoutError) {
            response.transportError = timedOutDescription();
        } else {
            response.transportError = reply->errorString();
        }
        break;
    }
    reply->deleteLater();
    co_return response;
}
