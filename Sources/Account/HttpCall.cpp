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
        response.transportError = QStringLiteral("The request was cancelled.");
        co_return response;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut) {
        response.transportError = QStringLiteral("The request timed out.");
    } else if (status.isValid()) {
        response.isHttp = true;
        response.status = status.toInt();
        response.body = reply->readAll();
    } else if (reply->error() == QNetworkReply::TimeoutError) {
        response.transportError = QStringLiteral("The request timed out.");
    } else {
        response.transportError = reply->errorString();
    }
    reply->deleteLater();
    co_return response;
}
