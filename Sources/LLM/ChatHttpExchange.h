#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <optional>

class HttpStreamExchange;
class QNetworkAccessManager;

// One POST to the chat endpoint, read as it arrives: the response head, then
// the body line by line (or whole). The request fails as timed out when no
// data arrives for the idle time-out or when the whole exchange outlasts the
// request time-out, and as undecodable when a line or the whole body passes
// its cap (checked as the bytes arrive, each byte scanned once). The
// HTTP/1.1 framing is read by our own exchange, so a body that stops before
// its end (a chunked body without its last chunk, fewer bytes than its
// Content-Length) fails for certain as a lost connection, whatever the
// status. The network session gives the proxy.
// Failures are thrown as AdvisoryRequestError. Main thread.
class ChatHttpExchange : public QObject
{
    Q_OBJECT

public:
    struct Timeouts
    {
        std::chrono::milliseconds idle{20'000};
        std::chrono::milliseconds total{120'000};
    };
    struct Caps
    {
        // One line of the body without its line break: far above the largest
        // event of a streamed reply (a few hundred bytes).
        qsizetype maxLineBytes = 1024 * 1024;
        // The whole body, read by lines or at once.
        qint64 maxBodyBytes = 8 * 1024 * 1024;
    };

    ChatHttpExchange(QNetworkAccessManager *network, QNetworkRequest request, QByteArray body, Timeouts timeouts,
                     Caps caps);
    // Under the default caps.
    ChatHttpExchange(QNetworkAccessManager *network, QNetworkRequest request, QByteArray body, Timeouts timeouts);
    ~ChatHttpExchange() override;

    // Waits for the status line and headers.
    QCoro::Task<void> waitForHead();
    bool isHttp() const { return m_status > 0; }
    int status() const { return m_status; }

    // The next line of the body with its line break (LF, CR LF or a lone CR);
    // none at the end of the body.
    QCoro::Task<std::optional<QByteArray>> readLine();
    // The rest of the body.
    QCoro::Task<QByteArray> readAll();

    // Stops the exchange: a pending or later read fails as cancelled. Safe to
    // call from inside a read's caller; the reply is aborted on a later turn.
    void cancel();
    bool isCancelled() const { return m_cancelled; }

private:
    struct Wake
    {
        ChatHttpExchange *exchange;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { exchange->m_waiting = handle; }
        void await_resume() const noexcept {}
    };
    void wake();
    void onActivity();
    void throwIfFailed() const;
    // Moves the body read so far into the buffer; fails the exchange when it
    // passes the body cap.
    void pull();
    std::optional<QByteArray> takeLine();
    void failOverCap();
    void onFinished();

    QPointer<HttpStreamExchange> m_reply;
    QTimer m_idleTimer;
    QTimer m_totalTimer;
    std::coroutine_handle<> m_waiting;
    int m_status = 0;
    bool m_finished = false;
    bool m_timedOut = false;
    bool m_cancelled = false;
    bool m_overCap = false;
    QString m_transportError;
    Caps m_caps;
    qint64 m_bodyBytes = 0;
    // The body not yet handed out starts at m_lineStart; the bytes before
    // m_scanPos hold no line break (a scan resumes there).
    QByteArray m_buffer;
    qsizetype m_lineStart = 0;
    qsizetype m_scanPos = 0;
    // The last line ended in a CR at the end of the data read so far: an LF
    // that comes next belongs to that line break.
    bool m_skipLineFeed = false;
};
