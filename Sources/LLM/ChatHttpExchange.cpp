#include "ChatHttpExchange.h"

#include "AdvisoryRequestError.h"

#include "HttpStreamExchange.h"

ChatHttpExchange::ChatHttpExchange(QNetworkAccessManager *network, QNetworkRequest request, QByteArray body,
                                   Timeouts timeouts)
{
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(timeouts.idle);
    m_totalTimer.setSingleShot(true);
    m_totalTimer.setInterval(timeouts.total);
    const auto expire = [this] {
        if (m_finished)
            return;
        m_timedOut = true;
        if (m_reply)
            m_reply->abort();
        wake();
    };
    connect(&m_idleTimer, &QTimer::timeout, this, expire);
    connect(&m_totalTimer, &QTimer::timeout, this, expire);
    if (!network) {
        m_finished = true;
        m_transportError = QStringLiteral("No network session is available.");
        return;
    }
    m_reply = new HttpStreamExchange(network, QByteArrayLiteral("POST"), request, body);
    connect(m_reply, &HttpStreamExchange::headReceived, this, [this] { onActivity(); });
    connect(m_reply, &HttpStreamExchange::readyRead, this, [this] { onActivity(); });
    connect(m_reply, &HttpStreamExchange::finished, this, [this] { onFinished(); });
    m_idleTimer.start();
    m_totalTimer.start();
}

ChatHttpExchange::~ChatHttpExchange()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void ChatHttpExchange::onFinished()
{
    m_finished = true;
    m_idleTimer.stop();
    m_totalTimer.stop();
    if (m_reply && !m_timedOut && !m_cancelled) {
        switch (m_reply->outcome()) {
        case HttpStreamExchange::Outcome::complete:
            break;
        case HttpStreamExchange::Outcome::malformed:
            // Not an HTTP answer we can read: with no head, the caller reports
            // an invalid response; after it, the body is not the whole answer.
            if (m_reply->hasHead())
                m_transportError = AdvisoryRequestError(AdvisoryRequestError::Case::transport).description();
            break;
        default:
            // After the head, what was read is not the whole answer, whatever
            // the status.
            m_transportError = m_reply->hasHead()
                ? AdvisoryRequestError(AdvisoryRequestError::Case::transport).description()
                : m_reply->errorString();
            break;
        }
    }
    onActivity();
}

void ChatHttpExchange::onActivity()
{
    if (m_reply && m_status == 0 && m_reply->hasHead())
        m_status = m_reply->status();
    if (!m_finished)
        m_idleTimer.start();
    wake();
}

void ChatHttpExchange::wake()
{
    if (auto handle = std::exchange(m_waiting, nullptr))
        handle.resume();
}

void ChatHttpExchange::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_idleTimer.stop();
            m_totalTimer.stop();
            if (m_reply)
                m_reply->abort();
            wake();
        },
        Qt::QueuedConnection);
}

void ChatHttpExchange::throwIfFailed() const
{
    if (m_cancelled)
        throw AdvisoryRequestError(AdvisoryRequestError::Case::cancelled);
    if (m_timedOut)
        throw AdvisoryRequestError(AdvisoryRequestError::Case::timedOut);
    if (!m_transportError.isEmpty())
        throw AdvisoryRequestError(AdvisoryRequestError::Case::transport, m_transportError);
}

QCoro::Task<void> ChatHttpExchange::waitForHead()
{
    while (true) {
        throwIfFailed();
        if (m_status > 0 || m_finished)
            co_return;
        co_await Wake{this};
    }
}

QByteArray ChatHttpExchange::takeAvailable()
{
    return m_reply ? m_reply->readAll() : QByteArray();
}

std::optional<QByteArray> ChatHttpExchange::takeLine()
{
    if (m_skipLineFeed && !m_lineBuffer.isEmpty()) {
        m_skipLineFeed = false;
        if (m_lineBuffer.front() == '\n')
            m_lineBuffer.remove(0, 1);
    }
    for (qsizetype i = 0; i < m_lineBuffer.size(); ++i) {
        const char c = m_lineBuffer[i];
        if (c != '\n' && c != '\r')
            continue;
        qsizetype end = i + 1;
        if (c == '\r') {
            if (end < m_lineBuffer.size()) {
                if (m_lineBuffer[end] == '\n')
                    ++end;
            } else {
                m_skipLineFeed = true;
            }
        }
        QByteArray line = m_lineBuffer.left(end);
        m_lineBuffer.remove(0, end);
        return line;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> ChatHttpExchange::readLine()
{
    while (true) {
        throwIfFailed();
        if (m_reply && m_reply->bytesAvailable() > 0)
            m_lineBuffer += takeAvailable();
        if (std::optional<QByteArray> line = takeLine())
            co_return line;
        if (m_finished) {
            if (m_lineBuffer.isEmpty())
                co_return std::nullopt;
            co_return std::exchange(m_lineBuffer, {});
        }
        co_await Wake{this};
    }
}

QCoro::Task<QByteArray> ChatHttpExchange::readAll()
{
    QByteArray body = std::exchange(m_lineBuffer, {});
    while (true) {
        throwIfFailed();
        if (m_reply)
            body += takeAvailable();
        if (m_finished)
            co_return body;
        co_await Wake{this};
    }
}
