#pragma once

#include <QString>

#include <functional>

class QObject;

// The global hot keys the overlay names in its keycaps and help texts, as the
// application's hot-key table binds them and the current keyboard layout
// types them. A key that does nothing in the app (another program holds it,
// HotkeyReach) is named nowhere.
class OverlayKeycaps
{
public:
    enum class Action {
        whatShouldISay,
        followUp,
        minutes,
        askAboutScreen,
        toggleOverlay,
        clickThrough,
    };

    OverlayKeycaps() = delete;

    // The form drawn on a keycap, e.g. "Ctrl+Alt+↵" for Ctrl+Alt+Return;
    // empty when the key does nothing in the app.
    static QString keycap(Action action);
    // The form used in sentences and tooltips, e.g. "Ctrl+Alt+Return"; empty
    // when the key does nothing in the app.
    static QString keys(Action action);
    // Runs `refresh` (in `context`'s lifetime) whenever the keys' names or
    // reach change: the layout switched, or the desktop bound or lost keys.
    static void onChange(QObject *context, std::function<void()> refresh);
};
