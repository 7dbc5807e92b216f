#include "WallClock.h"

#include "SystemWallClock.h"

WallClock::~WallClock() = default;

std::shared_ptr<WallClock> WallClock::system()
{
    static const std::shared_ptr<WallClock> instance = std::make_shared<SystemWallClock>();
    return instance;
}
