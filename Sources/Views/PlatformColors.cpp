#include "PlatformColors.h"

QColor PlatformColors::gray()
{
    return QColor(142, 142, 147);
}

QColor PlatformColors::red()
{
    return QColor(255, 69, 58);
}

QColor PlatformColors::green()
{
    return QColor(48, 209, 88);
}

QColor PlatformColors::yellow()
{
    return QColor(255, 214, 10);
}

QColor PlatformColors::blue()
{
    return QColor(10, 132, 255);
}

QColor PlatformColors::orange()
{
    return QColor(255, 159, 10);
}

QColor PlatformColors::purple()
{
    return QColor(191, 90, 242);
}

QColor PlatformColors::teal()
{
    return QColor(64, 200, 224);
}

QColor PlatformColors::indigo()
{
    return QColor(94, 92, 230);
}

QColor PlatformColors::cyan()
{
    return QColor(100, 210, 255);
}

QColor PlatformColors::accent(CoachingPreset::AccentToken token)
{
    switch (token) {
    case CoachingPreset::AccentToken::blue:
        return blue();
    case CoachingPreset::AccentToken::green:
        return green();
    case CoachingPreset::AccentToken::orange:
        return orange();
    case CoachingPreset::AccentToken::purple:
        return purple();
    case CoachingPreset::AccentToken::teal:
        return teal();
    case CoachingPreset::AccentToken::indigo:
        return indigo();
    case CoachingPreset::AccentToken::crimson:
        return QColor::fromRgbF(0.86f, 0.15f, 0.20f);
    }
    return blue();
}

QColor PlatformColors::withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}
