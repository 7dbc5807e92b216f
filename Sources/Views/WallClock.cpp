#include "WallClock.h"

#include "SystemWallClock.h"

WallClock::Call::~Call() = default;

WallClock::~WallClock() = default;

std::shared_ptr<WallClock> WallClock::system()
{
    static const std::shared_ptr<WallClock> instance = std::make_shared<SystemWallClock>();
    return instance;
}
