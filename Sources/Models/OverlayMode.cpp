#include "OverlayMode.h"

QString overlayModeRawValue(OverlayMode mode)
{
    switch (mode) {
    case OverlayMode::pill:
        return QStringLiteral("pill");
    case OverlayMode::expanded:
        return QStringLiteral("expanded");
    }
    return QStringLiteral("expanded");
}

std::optional<OverlayMode> overlayModeFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("pill"))
        return OverlayMode::pill;
    if (raw == QLatin1String("expanded"))
        return OverlayMode::expanded;
    return std::nullopt;
}
