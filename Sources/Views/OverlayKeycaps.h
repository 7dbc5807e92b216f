#pragma once

#include <QString>

// The global hot keys the overlay names in its keycaps and help texts, with
// their Linux bindings, in one place.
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
        collapse, // the overlay window's own Escape handling
    };

    OverlayKeycaps() = delete;

    // The compact form drawn on a keycap, e.g. "Ctrl+Alt+↵".
    static QString keycap(Action action);
    // The written form used in sentences and tooltips, e.g. "Ctrl+Alt+Return".
    static QString keys(Action action);
};
