#pragma once

#include "CoachingPreset.h"

#include <QColor>

// The named colours of the overlay (the dark-mode system palette the design
// was drawn with), and the accent of each preset token.
class PlatformColors
{
public:
    PlatformColors() = delete;

    static QColor gray();
    static QColor red();
    static QColor green();
    static QColor yellow();
    static QColor blue();
    static QColor orange();
    static QColor purple();
    static QColor teal();
    static QColor indigo();
    static QColor cyan();

    // Blue, green, orange, purple, teal and indigo by name; crimson is sRGB (0.86, 0.15, 0.20).
    static QColor accent(CoachingPreset::AccentToken token);
    // The colour at an opacity.
    static QColor withOpacity(QColor color, qreal opacity);
};
