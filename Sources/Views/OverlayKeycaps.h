#pragma once

#include <QString>

// The global hot keys the overlay names in its keycaps and help texts, as the
// application's hot-key table binds them.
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

    // The form drawn on a keycap, e.g. "Ctrl+Alt+↵" for Ctrl+Alt+Return.
    static QString keycap(Action action);
    // The form used in sentences and tooltips, e.g. "Ctrl+Alt+Return".
    static QString keys(Action action);
};
