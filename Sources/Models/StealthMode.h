#pragma once

#include <optional>

// The user's stored capture-exclusion choice. Every window is excluded from
// capture whatever the value; only the settings window reads and writes it.
// ("automatic" is the case the stored value 0 names; "auto" is a C++ keyword.)
enum class StealthMode {
    automatic = 0,
    alwaysOn = 1,
    alwaysOff = 2,
};

int stealthModeValue(StealthMode mode);
// None for any integer but 0, 1 and 2.
std::optional<StealthMode> stealthModeFromValue(int value);
