#pragma once

#include "CancellationFlag.h"
#include "TranscriptionClock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

// One POST to a third-party service that holds an API key: redirects are
// never followed (the key must not travel to another host, so a 3xx comes
// back as it is), replies are cut off above a size cap, a request that makes
// no progress for the idle time-out or is not done within the total one is
// abandoned, and a cancellation aborts it at once. The request names the app
// as its User-Agent unless it sets one. Time is read from the transcription
// clock, so tests can step it.
class BoundedHttpCall
{
public:
    struct Timeouts {
        // Any progress, sending or receiving, starts this wait anew.
        std::chrono::milliseconds idle;
        // For the whole exchange, however steadily it progresses.
        std::chrono::milliseconds total;
    };

    struct Outcome {
        enum class Kind { Http, Transport, TimedOut, TooLarge, Cancelled };
        Kind kind = Kind::Transport;
        int status = 0;
        QByteArray body;
        QString transportError;

        bool isHttp() const { return kind == Kind::Http; }
    };

    static constexpr qint64 MaxReplyBytes = 1024 * 1024;

    BoundedHttpCall() = delete;

    static QCoro::Task<Outcome> post(QNetworkAccessManager *network, QNetworkRequest request, QByteArray body,
                                     Timeouts timeouts, std::shared_ptr<TranscriptionClock> clock,
                                     std::shared_ptr<CancellationFlag> cancel);
};
