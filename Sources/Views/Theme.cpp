#include "Theme.h"

namespace {

QColor whiteAt(qreal opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

const Theme::Palette &Theme::dark()
{
    // The accent is a fixed blue rather than the desktop's highlight colour,
    // which may be any hue and is not chosen for a dark translucent panel.
    static const Palette palette{
        whiteAt(1.0),
        whiteAt(0.85),
        whiteAt(0.5),
        whiteAt(0.08),
        whiteAt(0.12),
        QColor(0x0A, 0x84, 0xFF),
    };
    return palette;
}
