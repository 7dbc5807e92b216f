#include "ChatHttpExchange.h"

#include "AdvisoryRequestError.h"

#include "HttpStreamExchange.h"

ChatHttpExchange::ChatHttpExchange(QNetworkAccessManager *network, QNetworkRequest request, QByteArray body,
                                   Timeouts timeouts, Caps caps)
    : m_caps(caps)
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

ChatHttpExchange::ChatHttpExchange(QNetworkAccessManager *network, QNetworkRequest request, QByteArray body,
                                   Timeouts timeouts)
    : ChatHttpExchange(network, std::move(request), std::move(body), timeouts, Caps())
{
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
    if (m_reply && !m_timedOut && !m_cancelled && !m_overCap) {
        switch (m_reply->outcome()) {
        case HttpStreamExchange::Outcome::complete:
            break;
        case HttpStreamExchange::Outcome::undecodable:
            // Compressed in a way we cannot undo: said in its own words.
            m_transportError = m_reply->errorString();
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
    if (m_reply && m_status == 0 && m_reply->hasHead()) {
        m_status = m_reply->status();
        // A declared length over the cap fails before any of the body arrives.
        const std::optional<qint64> length = m_reply->contentLength();
        if (length && *length > m_caps.maxBodyBytes) {
            failOverCap();
            return;
        }
    }
    // Taken from the reply as it arrives, so the cap holds whether or not a
    // read is waiting.
    pull();
    if (!m_finished && !m_overCap)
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
    if (m_overCap)
        throw AdvisoryRequestError(AdvisoryRequestError::Case::decoding);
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

void ChatHttpExchange::pull()
{
    if (m_overCap || !m_reply || m_reply->bytesAvailable() <= 0)
        return;
    const QByteArray data = m_reply->readAll();
    m_bodyBytes += data.size();
    if (m_bodyBytes > m_caps.maxBodyBytes) {
        failOverCap();
        return;
    }
    // Drop what has been handed out, now and then rather than per line.
    if (m_lineStart > 0 && (m_lineStart == m_buffer.size() || m_lineStart > 64 * 1024)) {
        m_buffer.remove(0, m_lineStart);
        m_scanPos -= m_lineStart;
        m_lineStart = 0;
    }
    m_buffer += data;
}

void ChatHttpExchange::failOverCap()
{
    if (m_overCap)
        return;
    m_overCap = true;
    m_idleTimer.stop();
    m_totalTimer.stop();
    if (m_reply && !m_finished)
        m_reply->abort();
    m_buffer = QByteArray();
    m_lineStart = 0;
    m_scanPos = 0;
    wake();
}

std::optional<QByteArray> ChatHttpExchange::takeLine()
{
    if (m_skipLineFeed && m_lineStart < m_buffer.size()) {
        m_skipLineFeed = false;
        if (m_buffer.at(m_lineStart) == '\n')
            ++m_lineStart;
        m_scanPos = std::max(m_scanPos, m_lineStart);
    }
    // Only the bytes that arrived since the last call are scanned.
    const char *data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    for (qsizetype i = m_scanPos; i < size; ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r')
            continue;
        if (i - m_lineStart > m_caps.maxLineBytes) {
            failOverCap();
            return std::nullopt;
        }
        qsizetype end = i + 1;
        if (c == '\r') {
            if (end < size) {
                if (data[end] == '\n')
                    ++end;
            } else {
                m_skipLineFeed = true;
            }
        }
        QByteArray line = m_buffer.mid(m_lineStart, end - m_lineStart);
        m_lineStart = end;
        m_scanPos = end;
        return line;
    }
    m_scanPos = size;
    if (size - m_lineStart > m_caps.maxLineBytes)
        failOverCap();
    return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> ChatHttpExchange::readLine()
{
    while (true) {
        pull();
        throwIfFailed();
        std::optional<QByteArray> line = takeLine();
        throwIfFailed();
        if (line)
            co_return line;
        if (m_finished) {
            if (m_lineStart == m_buffer.size())
                co_return std::nullopt;
            QByteArray rest = m_buffer.mid(m_lineStart);
            m_buffer.clear();
            m_lineStart = m_scanPos = 0;
            co_return rest;
        }
        co_await Wake{this};
    }
}

QCoro::Task<QByteArray> ChatHttpExchange::readAll()
{
    while (true) {
        pull();
        throwIfFailed();
        if (m_finished) {
            QByteArray body = m_buffer.mid(m_lineStart);
            m_buffer.clear();
            m_lineStart = m_scanPos = 0;
            co_return body;
        }
        co_await Wake{this};
    }
}
