#pragma once

#include "DepthLevel.h"

#include <functional>

// What each global hot key does; the delegate fills these in, each holding
// the delegate weakly.
struct HotkeyActions
{
    std::function<void()> onToggle;
    std::function<void()> onInterviewToggle;
    std::function<void(DepthLevel)> onDepthSwitch;
    std::function<void()> onSummaryRequested;
    std::function<void()> onAskScreen;
    std::function<void()> onWhatToSay;
    std::function<void()> onFollowUp;
    std::function<void()> onPanic;
    std::function<void()> onClickThroughToggle;
};
