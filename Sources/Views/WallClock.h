#pragma once

#include "ViewClock.h"

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

// Calendar time and delayed calls for texts that depend on the current date
// (how long ago something was saved), so tests can set the date and move it
// by hand.
class WallClock
{
public:
    // The same delayed call as the monotonic clock's.
    using Call = ViewClock::Call;

    virtual ~WallClock();

    virtual QDateTime now() const = 0;
    // Runs `callback` on the main thread after `delay`, unless cancelled first
    // or `context` is gone by then.
    virtual std::shared_ptr<Call> callAfter(std::chrono::milliseconds delay, QObject *context,
                                            std::function<void()> callback) = 0;

    // The system's clock with Qt timers.
    static std::shared_ptr<WallClock> system();
};
