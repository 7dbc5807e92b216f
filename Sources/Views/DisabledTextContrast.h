#pragma once

#include <QColor>
#include <QPalette>

// Disabled text that can still be read: many styles draw it at about 1.6:1
// against its background (#BEBEBE on #F0F0F0), under the 3:1 that a reader
// needs to see a control is there. The disabled roles are moved towards the
// enabled text until they reach it; the enabled ones are left as they are.
class DisabledTextContrast
{
public:
    DisabledTextContrast() = delete;

    // The contrast least kept between disabled text and its background.
    static constexpr double minimumRatio = 3.0;

    // The palette with its disabled text roles (button, window and editor
    // text) at least `minimumRatio` from their backgrounds.
    static QPalette readable(const QPalette &palette);
    // Contrast as readers see it (the WCAG relative-luminance ratio, 1 to 21).
    static double ratio(const QColor &a, const QColor &b);
};
