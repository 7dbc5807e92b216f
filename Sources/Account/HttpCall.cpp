#include "HttpCall.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

QCoro::Task<HttpResponse> HttpCall::send(QNetworkAccessManager *network, QNetworkRequest request, QByteArray verb,
                                         QByteArray body, std::chrono::milliseconds timeout)
{
    HttpResponse response;
    if (!network) {
        response.transportError = QStringLiteral("No network session is available.");
        co_return response;
    }
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    QPointer<QNetworkReply> reply = network->sendCustomRequest(request, verb, body);
    co_await reply.data();
    if (!reply) {
        response.transportError = QStringLiteral("The request was cancelled.");
        co_return response;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        response.isHttp = true;
        response.status = status.toInt();
        response.body = reply->readAll();
    } else if (reply->error() == QNetworkReply::OperationCanceledError
               || reply->error() == QNetworkReply::TimeoutError) {
        // The transfer time-out cancels the reply; nothing else here does.
        response.transportError = QStringLiteral("The request timed out.");
    } else {
        response.transportError = reply->errorString();
    }
    reply->deleteLater();
    co_return response;
}
