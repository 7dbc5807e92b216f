#pragma once

#include <QString>

// The overlay's texts that name a hot key, written for this desktop: each
// takes its key from OverlayKeycaps.
class OverlayTexts
{
public:
    OverlayTexts() = delete;

    static QString pillCenterHelp();
    static QString pillHelp();
    static QString hideHelp();
    static QString followUpHelp();
    static QString minutesHelp();
    static QString askAboutScreenHelp();
    // Names the tray menu only while there is a tray to reach it through: with
    // click-through on, the overlay's own menu cannot be reached.
    static QString clickThroughHelp(bool trayAvailable);
    // "Press", keycap, "when you want a suggestion".
    static QString emptyHintLead();
    static QString emptyHintTail();
    static QString emptyHintCaption();
};
