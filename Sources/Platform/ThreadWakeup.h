#pragma once

#include <QObject>

class QSocketNotifier;

// Wakes the owning thread's event loop from any thread without allocating or
// blocking (an eventfd watched by a socket notifier), so real-time audio
// callbacks can announce news to the main thread.
class ThreadWakeup : public QObject
{
    Q_OBJECT
public:
    explicit ThreadWakeup(QObject *parent = nullptr);
    ~ThreadWakeup() override;

    // Any thread. Several wakes before the owner runs collapse into one woken().
    void wake() noexcept;

Q_SIGNALS:
    void woken();

private:
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
