#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>

#include <chrono>

class QNetworkAccessManager;

// The outcome of one HTTP exchange: either an HTTP status with its body, or the
// reason no HTTP reply came (connection refused, time-out, TLS failure...).
struct HttpResponse
{
    bool isHttp = false;
    int status = 0;
    QByteArray body;
    QString transportError;
};

// Sends one request and waits for the whole reply. A reply that stays silent
// for longer than the time-out is abandoned and reported as timed out.
class HttpCall
{
public:
    HttpCall() = delete;

    static QCoro::Task<HttpResponse> send(QNetworkAccessManager *network, QNetworkRequest request, QByteArray verb,
                                          QByteArray body, std::chrono::milliseconds timeout);
};
