#include "BoundedHttpCall.h"

#include "AppVersion.h"
#include "CoroutineWake.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace {

// Fires `timedOut` after `timeout`, unless `stop` is set first.
QCoro::Task<void> watch(std::shared_ptr<TranscriptionClock> clock, std::chrono::milliseconds timeout,
                        std::shared_ptr<CancellationFlag> stop, CoroutineWake timedOut)
{
    co_await clock->sleep(timeout, stop);
    if (!stop->isCancelled())
        timedOut.fire();
}

} // namespace

QCoro::Task<BoundedHttpCall::Outcome> BoundedHttpCall::post(QNetworkAccessManager *network, QNetworkRequest request,
                                                            QByteArray body, Timeouts timeouts,
                                                            std::shared_ptr<TranscriptionClock> clock,
                                                            std::shared_ptr<CancellationFlag> cancel)
{
    Outcome outcome;
    if (cancel && cancel->isCancelled()) {
        outcome.kind = Outcome::Kind::Cancelled;
        co_return outcome;
    }
    if (!network) {
        outcome.transportError = QStringLiteral("No network session is available.");
        co_return outcome;
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!request.hasRawHeader("User-Agent"))
        request.setRawHeader("User-Agent", AppVersion::userAgent());
    QPointer<QNetworkReply> reply = network->post(request, body);
    // Every reply ends with finished(), also when aborted below.
    CoroutineWake finished;
    CoroutineWake timedOut;
    bool tooLarge = false;
    bool cancelled = false;
    QObject::connect(reply.data(), &QNetworkReply::finished, reply.data(), [finished] { finished.fire(); });

    QByteArray received;
    QObject::connect(reply.data(), &QNetworkReply::readyRead, reply.data(), [&received, &tooLarge, reply] {
        if (tooLarge)
            return;
        received += reply->readAll();
        if (received.size() > MaxReplyBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(), [&tooLarge, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!tooLarge && length.isValid() && length.toLongLong() > MaxReplyBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    if (cancel)
        QObject::connect(cancel.get(), &CancellationFlag::cancelled, reply.data(), [&cancelled, reply] {
            if (reply->isFinished())
                return;
            cancelled = true;
            reply->abort();
        });

    // The idle watch starts anew on every sign of progress; the total one
    // runs once, from the start.
    auto idleStop = std::make_shared<CancellationFlag>();
    const auto restartWatch = [&idleStop, clock, idle = timeouts.idle, timedOut] {
        idleStop->cancel();
        idleStop = std::make_shared<CancellationFlag>();
        watch(clock, idle, idleStop, timedOut);
    };
    const auto totalStop = std::make_shared<CancellationFlag>();
    watch(clock, timeouts.total, totalStop, timedOut);
    QObject::connect(reply.data(), &QNetworkReply::uploadProgress, reply.data(), [restartWatch](qint64, qint64) {
        restartWatch();
    });
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(), [restartWatch](qint64, qint64) {
        restartWatch();
    });
    watch(clock, timeouts.idle, idleStop, timedOut);
    QObject::connect(reply.data(), &QNetworkReply::finished, reply.data(), [timedOut] { timedOut.fire(); });

    // Either the reply finishes, or a watch fires first.
    co_await timedOut;
    const bool finishedFirst = finished.isFired();
    if (reply && !finishedFirst && !reply->isFinished())
        reply->abort();
    // After the abort: its last progress signals start a new watch, which
    // must be stopped too rather than outlive the call.
    idleStop->cancel();
    totalStop->cancel();
    if (!reply) {
        outcome.transportError = QStringLiteral("The request was cancelled.");
        co_return outcome;
    }
    reply->disconnect();
    if (cancel)
        QObject::disconnect(cancel.get(), nullptr, reply.data(), nullptr);
    if (cancelled) {
        outcome.kind = Outcome::Kind::Cancelled;
    } else if (!finishedFirst) {
        outcome.kind = Outcome::Kind::TimedOut;
        outcome.transportError = QStringLiteral("The request timed out.");
    } else if (tooLarge) {
        outcome.kind = Outcome::Kind::TooLarge;
    } else if (const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute); status.isValid()) {
        received += reply->readAll();
        if (received.size() > MaxReplyBytes) {
            outcome.kind = Outcome::Kind::TooLarge;
        } else {
            outcome.kind = Outcome::Kind::Http;
            outcome.status = status.toInt();
            outcome.body = received;
        }
    } else {
        outcome.transportError = reply->errorString();
    }
    reply->deleteLater();
    co_return outcome;
}
