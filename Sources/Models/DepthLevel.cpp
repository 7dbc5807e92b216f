#include "DepthLevel.h"

int depthLevelValue(DepthLevel level)
{
    return static_cast<int>(level);
}

std::optional<DepthLevel> depthLevelFromValue(int value)
{
    switch (value) {
    case 0:
        return DepthLevel::engineer;
    case 1:
        return DepthLevel::architect;
    case 2:
        return DepthLevel::executive;
    default:
        return std::nullopt;
    }
}

QList<DepthLevel> allDepthLevels()
{
    return {DepthLevel::engineer, DepthLevel::architect, DepthLevel::executive};
}
