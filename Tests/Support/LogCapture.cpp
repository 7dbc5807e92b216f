#include "LogCapture.h"

#include <atomic>

namespace {

std::atomic<LogCapture *> g_current{nullptr};

} // namespace

LogCapture::LogCapture()
{
    g_current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_current = nullptr;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    LogCapture *capture = g_current;
    if (!capture)
        return;
    QMutexLocker locker(&capture->m_mutex);
    capture->m_messages.append({type, QString::fromUtf8(context.category ? context.category : ""), text});
}

QList<LogCapture::Message> LogCapture::messages() const
{
    QMutexLocker locker(&m_mutex);
    return m_messages;
}

QList<LogCapture::Message> LogCapture::ourMessagesContaining(const QString &text) const
{
    QList<Message> found;
    for (const Message &message : messages()) {
        if (message.category.startsWith(QLatin1String("com.kelvrin.app")) && message.text.contains(text))
            found.append(message);
    }
    return found;
}
