#include "HotkeyNames.h"

#include <array>

namespace {

// Linux input-event codes of the key positions (linux/input-event-codes.h).
constexpr std::uint32_t kKeyC = 46;
constexpr std::uint32_t kKeyI = 23;
constexpr std::uint32_t kKey7 = 8;
constexpr std::uint32_t kKey8 = 9;
constexpr std::uint32_t kKey9 = 10;
constexpr std::uint32_t kKeyS = 31;
constexpr std::uint32_t kKeyV = 47;
constexpr std::uint32_t kKeyEnter = 28;
constexpr std::uint32_t kKeyF = 33;
constexpr std::uint32_t kKeyE = 18;
constexpr std::uint32_t kKeyU = 22;

constexpr std::array<HotkeyName, 11> kNames = {{
    {HotkeyAction::ToggleOverlay, "C", kKeyC, "toggle", "Show or hide the overlay"},
    {HotkeyAction::InterviewToggle, "I", kKeyI, "interview", "Switch interview mode"},
    // The detail levels' names are the preset's (the Detail menu's entries):
    // a key that switches to one names it by its place.
    {HotkeyAction::DepthEngineer, "7", kKey7, "depth-engineer", "First detail level"},
    {HotkeyAction::DepthArchitect, "8", kKey8, "depth-architect", "Second detail level"},
    {HotkeyAction::DepthExecutive, "9", kKey9, "depth-executive", "Third detail level"},
    {HotkeyAction::Summary, "S", kKeyS, "minutes", "Meeting minutes"},
    {HotkeyAction::AskScreen, "V", kKeyV, "ask-screen", "Ask about the screen"},
    {HotkeyAction::WhatToSay, "Return", kKeyEnter, "ask", "What should I say?"},
    {HotkeyAction::FollowUp, "F", kKeyF, "follow-up", "Follow-up questions"},
    {HotkeyAction::Panic, "E", kKeyE, "panic", "Panic hide"},
    {HotkeyAction::ClickThrough, "U", kKeyU, "click-through", "Click-through overlay"},
}};

} // namespace

std::string HotkeyName::keycap() const
{
    return std::string("Ctrl+Alt+") + keyName;
}

std::span<const HotkeyName> HotkeyNames::all()
{
    return kNames;
}

const HotkeyName *HotkeyNames::byCommandName(std::string_view name)
{
    for (const HotkeyName &row : kNames) {
        if (name == row.commandName)
            return &row;
    }
    return nullptr;
}
