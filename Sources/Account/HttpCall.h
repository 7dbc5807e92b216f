#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

// The outcome of one HTTP exchange: either an HTTP status with its body, or the
// reason no HTTP reply came (connection refused, time-out, TLS failure...).
struct HttpResponse
{
    bool isHttp = false;
    int status = 0;
    QByteArray body;
    // The reply's Content-Type header as sent; empty when there was none.
    QByteArray contentType;
    QString transportError;
};

// Bounds for a GET to an address outside our own services (web pages, news
// feeds): an idle and an overall time-out, a cap on the body, and a check of
// every redirect hop before it is followed.
struct HttpFetchLimits
{
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(20)};
    std::chrono::milliseconds totalTimeout{std::chrono::seconds(60)};
    qint64 maxBodyBytes = 2 * 1024 * 1024;
    int maxRedirects = 5;
    // Whether a hop may be followed; unset: no redirect is followed.
    std::function<bool(const QUrl &)> redirectAllowed;
};

// Bounds for a call to one of our own services (backend, hosted auth): a
// server that trickles its answer must neither hold the call for good nor
// fill memory with it.
struct HttpCallLimits
{
    // Any progress starts this wait anew.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
    // For the whole exchange, however steadily the answer arrives.
    std::chrono::milliseconds totalTimeout{std::chrono::seconds(120)};
    qint64 maxBodyBytes = 4 * 1024 * 1024;
};

// Sends one request and waits for the whole reply. A reply that stays silent
// for longer than the idle time-out, or is not complete within the total one,
// is abandoned and reported as timed out; one whose body exceeds the cap is
// abandoned and reported as too large.
class HttpCall
{
public:
    HttpCall() = delete;

    // When `scope` is given and is destroyed before the reply is complete, or
    // when `network` is, the request is aborted and reported as cancelled at
    // once: an awaiting caller is never left suspended by an owner that went.
    static QCoro::Task<HttpResponse> send(QNetworkAccessManager *network, QNetworkRequest request, QByteArray verb,
                                          QByteArray body, HttpCallLimits limits, QObject *scope = nullptr);

    // A GET under the limits. When `scope` is given and is destroyed before
    // the reply is complete, the request is aborted and reported as cancelled.
    static QCoro::Task<HttpResponse> fetch(QNetworkAccessManager *network, QNetworkRequest request,
                                           HttpFetchLimits limits, QObject *scope = nullptr);

    static QString timedOutDescription();
    static QString cancelledDescription();
    // E.g. "The response is larger than 20 MB."
    static QString tooLargeDescription(qint64 maxBodyBytes);
    static QString redirectRefusedDescription();
};
