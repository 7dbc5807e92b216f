#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// What a global hot key does. The value is the key's registration id, which
// logs and failure sets name ("ids [10]").
enum class HotkeyAction : std::uint32_t {
    ToggleOverlay = 1,
    InterviewToggle = 2,
    DepthEngineer = 3,
    DepthArchitect = 4,
    DepthExecutive = 5,
    Summary = 6,
    AskScreen = 7,
    WhatToSay = 8,
    FollowUp = 9,
    Panic = 10,
    ClickThrough = 11,
};

// One hot-key action's names: its key and its name on the command line.
struct HotkeyName
{
    HotkeyAction action;
    // The key cap as a US keyboard labels it ("C", "7", "Return").
    const char *keyName;
    // The key position as a Linux input-event code (KEY_C and so on).
    std::uint32_t evdevCode;
    // The action's name on the command line ("kelvrin --action panic").
    const char *commandName;
    // A short account of what the key does.
    const char *description;

    // "Ctrl+Alt+C": what every key cap, tooltip and message shows.
    std::string keycap() const;
};

// The names of the hot-key actions, in registration order (ids 1 to 11).
// Plain C++ without Qt: the command-line action links nothing else, so a
// desktop's shortcut for the panic hide starts in a millisecond; the app's
// HotkeyTable is built from the same rows, so the names cannot drift apart.
class HotkeyNames
{
public:
    static std::span<const HotkeyName> all();
    // The row whose command-line name this is ("panic"), or null.
    static const HotkeyName *byCommandName(std::string_view name);
};
