#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Coalesces the text deltas of one advice stream into fewer deliveries, so the
// overlay is not redrawn for every token: the first delta of a burst is
// delivered at once (inside append), the rest at most once per interval, the
// tail by finish(); cancel() drops what is pending. Main thread only.
class StreamBatcher
{
public:
    // Runs the batcher's ticks. The default runs on Qt timers; tests give a
    // virtual clock.
    class Scheduler
    {
    public:
        virtual ~Scheduler();
        // Calls `tick` once, `delay` from now, unless the returned handle is
        // destroyed first.
        virtual std::shared_ptr<void> after(std::chrono::milliseconds delay, std::function<void()> tick) = 0;
    };

    static constexpr std::chrono::milliseconds defaultInterval{33};

    // A precise single-shot timer on the calling thread's event loop.
    static std::shared_ptr<Scheduler> timerScheduler();

    explicit StreamBatcher(std::function<void(const QString &)> onFlush,
                           std::chrono::milliseconds interval = defaultInterval,
                           std::shared_ptr<Scheduler> scheduler = nullptr);
    ~StreamBatcher();
    StreamBatcher(const StreamBatcher &) = delete;
    StreamBatcher &operator=(const StreamBatcher &) = delete;

    void append(const QString &chunk);
    // Ends the batcher and delivers what is pending.
    void finish();
    // Ends the batcher and drops what is pending.
    void cancel();

    bool isFinished() const { return m_isFinished; }
    // Whether a tick is scheduled (a burst is in progress).
    bool isTicking() const { return m_tick != nullptr; }

private:
    void flushPending();
    void scheduleTick();
    void onTick();

    std::chrono::milliseconds m_interval;
    std::shared_ptr<Scheduler> m_scheduler;
    std::function<void(const QString &)> m_onFlush;
    QString m_pending;
    std::shared_ptr<void> m_tick;
    bool m_isFinished = false;
    // Lets a tick that fires after the batcher is gone do nothing.
    std::shared_ptr<StreamBatcher *> m_self;
};
