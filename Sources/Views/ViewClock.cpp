#include "ViewClock.h"

#include "SystemViewClock.h"

ViewClock::Call::~Call() = default;

ViewClock::~ViewClock() = default;

std::shared_ptr<ViewClock> ViewClock::system()
{
    static const std::shared_ptr<ViewClock> clock = std::make_shared<SystemViewClock>();
    return clock;
}
