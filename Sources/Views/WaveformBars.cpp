#include "WaveformBars.h"

#include <cmath>
#include <numbers>

double WaveformBars::barHeight(float level, int index, double animationOffset)
{
    // The minimum is taken in single precision; NaN is not below 1, so it counts as 1.
    const float clamped = level < 1.0f ? level : 1.0f;
    const double wave = 0.7 + 0.3 * std::sin(2 * std::numbers::pi * (double(index) / barCount + animationOffset));
    return 4 + double(clamped) * 12 * wave;
}

bool WaveformBars::showsSound(float level)
{
    // A quarter period into the sway the first bar stands at its tallest.
    return barHeight(level, 0, 0.25) - barHeight(0, 0, 0) >= 0.25;
}
