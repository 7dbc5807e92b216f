#include "MicLevelMeterScale.h"

#include <algorithm>
#include <cmath>

double MicLevelMeterScale::fraction(float level)
{
    if (!(level > 0))
        return 0;
    return std::min(double(level), 1.0);
}

bool MicLevelMeterScale::isActive(float level)
{
    return level > 0.02f;
}

int MicLevelMeterScale::barWidth(float level, int trackWidth)
{
    return std::max(int(std::lround(std::max(trackWidth, 0) * fraction(level))), 2);
}
