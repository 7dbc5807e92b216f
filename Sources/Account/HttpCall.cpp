#include "HttpCall.h"

#include "HttpStreamExchange.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace {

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

// What one exchange sends, with the proxy found on the caller's thread.
struct ExchangeOrder
{
    QNetworkProxy proxy;
    QByteArray verb;
    QNetworkRequest request;
    QByteArray body;
    ExchangeLimits limits;
};

enum class Stop { none, timedOut, tooLarge, cancelled };

Hop hopOf(Stop stop, const ExchangeLimits &limits)
{
    Hop hop;
    switch (stop) {
    case Stop::timedOut:
        hop.response.transportError = HttpCall::timedOutDescription();
        break;
    case Stop::tooLarge:
        hop.response.transportError = HttpCall::tooLargeDescription(*limits.maxBodyBytes);
        break;
    case Stop::cancelled:
    case Stop::none:
        hop.response.transportError = HttpCall::cancelledDescription();
        break;
    }
    return hop;
}

// Where one exchange's answer is handed over: filled once, on the caller's
// thread, by the exchange's end or by the caller's own cancellation,
// whichever comes first; it then resumes the awaiting caller.
struct Handover
{
    bool ready = false;
    Hop hop;
    std::coroutine_handle<> waiting;
    // The caller's object that the exchange thread posts the answer to,
    // while the caller still waits for it.
    std::mutex receiverLock;
    QObject *receiver = nullptr;

    // On the exchange thread.
    static void post(const std::shared_ptr<Handover> &handover, Hop answer)
    {
        const std::lock_guard lock(handover->receiverLock);
        if (!handover->receiver)
            return;
        QMetaObject::invokeMethod(
            handover->receiver,
            [handover, answer = std::move(answer)]() mutable { handover->deliver(std::move(answer)); },
            Qt::QueuedConnection);
    }

    void deliver(Hop answer)
    {
        if (ready)
            return;
        ready = true;
        hop = std::move(answer);
        if (waiting)
            std::exchange(waiting, nullptr).resume();
    }

    struct Awaiter
    {
        std::shared_ptr<Handover> handover;
        bool await_ready() const noexcept { return handover->ready; }
        void await_suspend(std::coroutine_handle<> handle) const noexcept { handover->waiting = handle; }
        Hop await_resume() const { return std::move(handover->hop); }
    };
};

// One exchange with an outside server, run on the exchange thread: the
// socket, the parsing of the answer, the inflating of a compressed body and
// the gathering of the body all happen there, so that a hostile answer (a
// gzip bomb, a body that never ends) never holds the main thread. Its end is
// handed to the caller's thread once, as a whole.
class ExchangeRun : public QObject
{
public:
    ExchangeRun(const ExchangeOrder &order, std::function<void(Hop)> report, QObject *parent)
        : QObject(parent)
        , m_limits(order.limits)
        , m_report(std::move(report))
    {
        m_exchange = new HttpStreamExchange(order.proxy, order.verb, order.request, order.body, this);
        m_exchange->setMaxDecodedBytes(m_limits.maxBodyBytes ? *m_limits.maxBodyBytes : 64 * 1024 * 1024);
        m_idle.setSingleShot(true);
        m_overall.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, [this] { stop(Stop::timedOut); });
        connect(&m_overall, &QTimer::timeout, this, [this] { stop(Stop::timedOut); });
        connect(m_exchange, &HttpStreamExchange::headReceived, this, [this] {
            m_idle.start();
            // A declared length over the cap fails before any of the body arrives.
            const std::optional<qint64> length = m_exchange->contentLength();
            if (length && tooLarge(*length))
                stop(Stop::tooLarge);
        });
        connect(m_exchange, &HttpStreamExchange::readyRead, this, [this] {
            m_idle.start();
            m_body += m_exchange->readAll();
            if (tooLarge(m_body.size()))
                stop(Stop::tooLarge);
        });
        connect(m_exchange, &HttpStreamExchange::finished, this, &ExchangeRun::finish);
        m_idle.start(m_limits.idleTimeout);
        if (m_limits.overallTimeout.count() > 0)
            m_overall.start(m_limits.overallTimeout);
    }

    // The caller went: the connection closes, and nothing is reported.
    void cancel()
    {
        m_report = nullptr;
        stop(Stop::cancelled);
    }

private:
    bool tooLarge(qint64 bytes) const { return m_limits.maxBodyBytes && bytes > *m_limits.maxBodyBytes; }

    void stop(Stop why)
    {
        if (m_stop == Stop::none)
            m_stop = why;
        m_exchange->abort();
    }

    void finish()
    {
        m_idle.stop();
        m_overall.stop();
        if (m_stop == Stop::none) {
            m_body += m_exchange->readAll();
            if (tooLarge(m_body.size()))
                m_stop = Stop::tooLarge;
        }
        Hop hop;
        if (m_stop != Stop::none) {
            hop = hopOf(m_stop, m_limits);
        } else if (m_exchange->outcome() == HttpStreamExchange::Outcome::complete) {
            hop.response.isHttp = true;
            hop.response.status = m_exchange->status();
            hop.response.body = std::exchange(m_body, QByteArray());
            hop.response.contentType = m_exchange->rawHeader("Content-Type");
            hop.location = m_exchange->rawHeader("Location");
        } else {
            hop.response.transportError = failureOf(*m_exchange);
        }
        if (m_report)
            std::exchange(m_report, nullptr)(std::move(hop));
        deleteLater();
    }

    ExchangeLimits m_limits;
    std::function<void(Hop)> m_report;
    HttpStreamExchange *m_exchange = nullptr;
    QTimer m_idle;
    QTimer m_overall;
    QByteArray m_body;
    Stop m_stop = Stop::none;
};

// The thread that outside exchanges run on, started on first use and
// stopped as the application goes; the runs still open then close with it.
class ExchangeThread
{
public:
    // The object that lives on the thread; runs are its children. None once
    // the thread has stopped.
    static QObject *home()
    {
        static ExchangeThread *thread = [] {
            auto *created = new ExchangeThread;
            qAddPostRoutine([] { thread->stop(); });
            return created;
        }();
        return thread->m_thread.isRunning() ? thread->m_home : nullptr;
    }

private:
    ExchangeThread()
    {
        m_thread.setObjectName(QStringLiteral("kelvrin-http"));
        m_home = new QObject;
        m_home->moveToThread(&m_thread);
        // On the thread itself, as it ends: its open runs (and their sockets) go with it.
        QObject::connect(&m_thread, &QThread::finished, m_home, [this] { delete m_home; }, Qt::DirectConnection);
        m_thread.start();
    }

    void stop()
    {
        m_thread.quit();
        m_thread.wait();
    }

    QThread m_thread;
    QObject *m_home = nullptr;
};

// Runs one exchange to its end under the limits, on the exchange thread. It
// is aborted, and reported as cancelled at once, when `scope` (if given) or
// the network session is destroyed first: an awaiting caller is never left
// suspended by an owner that went.
QCoro::Task<Hop> runExchange(QNetworkAccessManager *network, ExchangeOrder order, QPointer<QObject> scope)
{
    order.proxy = HttpStreamExchange::proxyFor(network, order.request.url());
    const ExchangeLimits limits = order.limits;
    QObject *home = ExchangeThread::home();
    if (!home)
        co_return hopOf(Stop::cancelled, limits);
    // Every connection below goes to this context, so none outlives the
    // locals it refers to, even when the exchange lingers after this returns.
    QObject context;
    auto handover = std::make_shared<Handover>();
    // The answer is posted to an object of its own on this thread: resuming
    // from that post ends this frame, which must not delete the object
    // whose event is being delivered.
    handover->receiver = new QObject;
    // The exchange thread posts nothing more once this returns.
    const auto forget = qScopeGuard([handover] {
        const std::lock_guard lock(handover->receiverLock);
        std::exchange(handover->receiver, nullptr)->deleteLater();
    });
    // Touched only on the exchange thread: the run, once it is made.
    auto run = std::make_shared<QPointer<ExchangeRun>>();
    QMetaObject::invokeMethod(
        home,
        [home, order, run, handover] {
            *run = new ExchangeRun(order, [handover](Hop hop) { Handover::post(handover, std::move(hop)); }, home);
        },
        Qt::QueuedConnection);

    const auto cancel = [handover, run, limits] {
        // The thread may have stopped already, as the application goes.
        if (QObject *running = ExchangeThread::home()) {
            QMetaObject::invokeMethod(
                running,
                [run] {
                    if (*run)
                        (*run)->cancel();
                },
                Qt::QueuedConnection);
        }
        handover->deliver(hopOf(Stop::cancelled, limits));
    };
    QObject::connect(network, &QObject::destroyed, &context, cancel);
    if (scope)
        QObject::connect(scope.data(), &QObject::destroyed, &context, cancel);
    // A named awaiter: GCC 12 mishandles the lifetime of a temporary one.
    Handover::Awaiter answer{handover};
    Hop hop = co_await answer;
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
    ExchangeOrder order;
    order.verb = std::move(verb);
    order.request = std::move(request);
    order.body = std::move(body);
    order.limits.idleTimeout = callLimits.idleTimeout;
    order.limits.overallTimeout = callLimits.totalTimeout;
    order.limits.maxBodyBytes = callLimits.maxBodyBytes;
    Hop hop = co_await runExchange(network, std::move(order), scope);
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
        ExchangeOrder order;
        order.verb = QByteArrayLiteral("GET");
        order.request = request;
        order.limits.idleTimeout = limits.idleTimeout;
        order.limits.overallTimeout = remaining;
        order.limits.maxBodyBytes = limits.maxBodyBytes;
        Hop hop = co_await runExchange(network, std::move(order), scopeGuard);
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
