#pragma once

#include "AudioChannel.h"

#include <QObject>

#include <atomic>
#include <cstdint>

class ThreadWakeup;

// Tells the main thread that captured audio has arrived. Audio threads call
// notify() after each block (it neither blocks nor allocates); the main
// thread then emits arrived() once per channel with news. One wake-up carries
// a period of each channel (a period waits at most for the next one), and the
// level hand-off rides along, so consumers need no polling timers.
class AudioArrivalNotifier : public QObject
{
    Q_OBJECT
public:
    // Every block counts as a whole period.
    explicit AudioArrivalNotifier(QObject *parent = nullptr);
    // Blocks are counted in frames: a period is the least amount of a channel
    // worth a wake-up (the amount its consumers take at a time).
    AudioArrivalNotifier(std::int64_t periodFrames, QObject *parent);

    // Any thread: a block of a whole period.
    void notify(AudioChannel channel) noexcept;
    // Any thread: a block of `frames` frames.
    void notify(AudioChannel channel, std::int64_t frames) noexcept;

Q_SIGNALS:
    // Main thread: blocks of this channel arrived since the last emission.
    void arrived(AudioChannel channel);

private:
    void deliver();

    const std::int64_t m_periodFrames = 1;
    ThreadWakeup *m_wakeup;
    std::atomic<std::int64_t> m_micFrames{0};
    std::atomic<std::int64_t> m_systemFrames{0};
};
