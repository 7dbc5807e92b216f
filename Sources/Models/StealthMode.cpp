#include "StealthMode.h"

int stealthModeValue(StealthMode mode)
{
    return static_cast<int>(mode);
}

std::optional<StealthMode> stealthModeFromValue(int value)
{
    switch (value) {
    case 0:
        return StealthMode::automatic;
    case 1:
        return StealthMode::alwaysOn;
    case 2:
        return StealthMode::alwaysOff;
    default:
        return std::nullopt;
    }
}
