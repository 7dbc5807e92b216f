#pragma once

#include "AudioChannel.h"

#include <QObject>

#include <atomic>

class ThreadWakeup;

// Tells the main thread that captured audio has arrived. Audio threads call
// notify() after each block (it neither blocks nor allocates); the main
// thread then emits arrived() once per channel with news. One wake-up carries
// a block of each channel (a block waits at most for the next one), and the
// level hand-off rides along, so consumers need no polling timers.
class AudioArrivalNotifier : public QObject
{
    Q_OBJECT
public:
    explicit AudioArrivalNotifier(QObject *parent = nullptr);

    // Any thread.
    void notify(AudioChannel channel) noexcept;

Q_SIGNALS:
    // Main thread: blocks of this channel arrived since the last emission.
    void arrived(AudioChannel channel);

private:
    void deliver();

    ThreadWakeup *m_wakeup;
    std::atomic<bool> m_micPending{false};
    std::atomic<bool> m_systemPending{false};
};
