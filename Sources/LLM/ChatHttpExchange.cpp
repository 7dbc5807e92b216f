#include "ChatHttpExchange.h"

#include "AdvisoryRequestError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// Errors Qt derives from the HTTP status: the answer itself arrived.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

} // namespace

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
    // Our own timers watch the request; Qt's transfer time-out stays off.
    request.setTransferTimeout(0);
    m_reply = network->post(request, body);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { onActivity(); });
    connect(m_reply, &QNetworkReply::readyRead, this, [this] { onActivity(); });
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        m_finished = true;
        m_idleTimer.stop();
        m_totalTimer.stop();
        if (m_reply && !m_timedOut && !m_cancelled) {
            const QNetworkReply::NetworkError error = m_reply->error();
            const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (error != QNetworkReply::NoError && !status.isValid()) {
                m_transportError = m_reply->errorString();
            } else if ((error != QNetworkReply::NoError && !isStatusError(error)) || isShortOfItsLength()) {
                // The head arrived but the body broke off: what was read is
                // not the whole answer, whatever the status. (Qt may also end
                // a body whose connection closed early without an error.)
                m_transportError = AdvisoryRequestError(AdvisoryRequestError::Case::transport).description();
            }
            // Otherwise an error only restates the HTTP status: an answer,
            // not a transport failure.
        }
        onActivity();
    });
    m_idleTimer.start();
    m_totalTimer.start();
}

ChatHttpExchange::~ChatHttpExchange()
{
    if (m_reply) {
        m_reply->disconnect(this);
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }
}

bool ChatHttpExchange::isShortOfItsLength() const
{
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // A compressed body's length counts the bytes before Qt inflates them.
    if (!length.isValid() || !m_reply->rawHeader("Content-Encoding").isEmpty())
        return false;
    return m_bodyBytesRead + m_reply->bytesAvailable() < length.toLongLong();
}

void ChatHttpExchange::onActivity()
{
    if (m_reply && m_status == 0) {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            m_status = status.toInt();
    }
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
            if (m_reply && !m_reply->isFinished())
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
    const QByteArray data = m_reply->readAll();
    m_bodyBytesRead += data.size();
    return data;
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
