#include "OverlayKeycaps.h"

#include "HotkeyTable.h"

namespace {

HotkeyAction hotkey(OverlayKeycaps::Action action)
{
    switch (action) {
    case OverlayKeycaps::Action::whatShouldISay:
        return HotkeyAction::WhatToSay;
    case OverlayKeycaps::Action::followUp:
        return HotkeyAction::FollowUp;
    case OverlayKeycaps::Action::minutes:
        return HotkeyAction::Summary;
    case OverlayKeycaps::Action::askAboutScreen:
        return HotkeyAction::AskScreen;
    case OverlayKeycaps::Action::toggleOverlay:
        return HotkeyAction::ToggleOverlay;
    case OverlayKeycaps::Action::clickThrough:
        return HotkeyAction::ClickThrough;
    }
    return HotkeyAction::WhatToSay;
}

} // namespace

QString OverlayKeycaps::keycap(Action action)
{
    // A keycap is small: the Return key shows as its symbol.
    QString text = keys(action);
    if (text.endsWith(QLatin1String("+Return")))
        text.replace(text.size() - 6, 6, QStringLiteral("\u21B5"));
    return text;
}

QString OverlayKeycaps::keys(Action action)
{
    return HotkeyTable::keycap(hotkey(action));
}
