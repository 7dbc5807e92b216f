#pragma once

#include "WallClock.h"

// The system's calendar time, with single-shot Qt timers for delayed calls.
class SystemWallClock final : public WallClock
{
public:
    QDateTime now() const override;
    std::shared_ptr<Call> callAfter(std::chrono::milliseconds delay, QObject *context,
                                    std::function<void()> callback) override;
};
