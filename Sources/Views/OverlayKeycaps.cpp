#include "OverlayKeycaps.h"

#include "HotkeyReach.h"
#include "KeyboardLayout.h"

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
    if (const HotkeyReach *reach = HotkeyReach::shared(); reach && !reach->worksInApp(hotkey(action)))
        return {};
    return HotkeyReach::keycap(hotkey(action));
}

void OverlayKeycaps::onChange(QObject *context, std::function<void()> refresh)
{
    // The reach passes the layout's changes on; without one (a view shown on
    // its own) the layout is all there is to follow.
    if (HotkeyReach *reach = HotkeyReach::shared())
        QObject::connect(reach, &HotkeyReach::changed, context, refresh);
    else if (KeyboardLayout *layout = KeyboardLayout::current())
        QObject::connect(layout, &KeyboardLayout::changed, context, refresh);
}
