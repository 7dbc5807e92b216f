#include "KeychainWriteQueue.h"

#include "KeychainManager.h"

KeychainWriteQueue::KeychainWriteQueue(QObject *parent)
    : QObject(parent)
    , m_worker(new QObject)
{
    m_thread.setObjectName(QStringLiteral("KeychainWriteQueue"));
    // Saves queued before the thread runs wait in its event queue.
    m_worker->moveToThread(&m_thread);
}

KeychainWriteQueue::~KeychainWriteQueue()
{
    if (m_thread.isRunning()) {
        // Queued behind every pending write, so they all run before the thread ends.
        QMetaObject::invokeMethod(m_worker, [this] { m_thread.quit(); }, Qt::QueuedConnection);
        m_thread.wait();
    }
    delete m_worker;
}

quint64 KeychainWriteQueue::save(const QString &key, const QString &value)
{
    const quint64 ticket = ++m_lastTicket;
    QMetaObject::invokeMethod(
        m_worker,
        [this, ticket, key, value] {
            try {
                KeychainManager::save(key, value);
                Q_EMIT saveFinished(ticket, key, true, QString());
            } catch (const UserFacingError &error) {
                Q_EMIT saveFinished(ticket, key, false, error.description());
            } catch (const std::exception &error) {
                Q_EMIT saveFinished(ticket, key, false, QString::fromUtf8(error.what()));
            }
        },
        Qt::QueuedConnection);
    // Does nothing once the thread runs.
    m_thread.start();
    return ticket;
}
