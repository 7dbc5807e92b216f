#pragma once

#include "ViewClock.h"

#include <QElapsedTimer>

// The monotonic clock of the process, with single-shot Qt timers for delayed calls.
class SystemViewClock final : public ViewClock
{
public:
    SystemViewClock();

    std::chrono::milliseconds now() const override;
    std::shared_ptr<Call> callAfter(std::chrono::milliseconds delay, QObject *context,
                                    std::function<void()> callback) override;

private:
    QElapsedTimer m_elapsed;
};
