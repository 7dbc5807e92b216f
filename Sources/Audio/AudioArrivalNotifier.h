#pragma once

#include "AudioChannel.h"

#include <QObject>

#include <atomic>

class ThreadWakeup;

// Tells the main thread that captured audio has arrived. Audio threads call
// notify() after each block (it neither blocks nor allocates); the main
// thread then emits arrived() once per channel with news. Blocks of both
// channels that land before the main thread runs cost a single wake-up, which
// also carries the level hand-off, so consumers need no polling timers.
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
