#pragma once

#include <QObject>
#include <QString>
#include <QThread>

// Writes keyring items one at a time, in the order they were asked for, on a
// thread of its own, so that the caller neither waits for the keyring (a round
// trip, or a locked collection's unlock prompt) nor spins an event loop while
// it does. Each write's outcome comes back as saveFinished, which a receiver
// living on another thread gets through its own event loop. The thread starts
// with the first save: most runs never write a key, and an idle thread still
// holds its stack and allocator pages for as long as the app runs.
class KeychainWriteQueue : public QObject
{
    Q_OBJECT

public:
    explicit KeychainWriteQueue(QObject *parent = nullptr);
    // Waits for the writes already queued: none is lost.
    ~KeychainWriteQueue() override;

    // Queues a save of the item (KeychainManager::save) and returns its ticket.
    quint64 save(const QString &key, const QString &value);

Q_SIGNALS:
    // One per save, in order; `error` is the user-facing description of the
    // failure, empty when the save succeeded. Emitted on the queue's thread.
    void saveFinished(quint64 ticket, const QString &key, bool succeeded, const QString &error);

private:
    QThread m_thread;
    QObject *m_worker;
    quint64 m_lastTicket = 0;
};
