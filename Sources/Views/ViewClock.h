#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

// Monotonic time and delayed calls for the overlay's view logic (debounce,
// toast, animations), so tests can drive time by hand. A wall-clock step never
// moves this clock.
class ViewClock
{
public:
    // A pending delayed call; cancelling it (or dropping every handle) keeps it from running.
    class Call
    {
    public:
        virtual ~Call();
        virtual void cancel() = 0;
        virtual bool isPending() const = 0;
    };

    virtual ~ViewClock();

    // Monotonic time since an arbitrary origin.
    virtual std::chrono::milliseconds now() const = 0;
    // Runs `callback` on the main thread after `delay`, unless cancelled first or
    // `context` is gone by then.
    virtual std::shared_ptr<Call> callAfter(std::chrono::milliseconds delay, QObject *context,
                                            std::function<void()> callback) = 0;

    // The steady clock of the process and Qt timers.
    static std::shared_ptr<ViewClock> system();
};
