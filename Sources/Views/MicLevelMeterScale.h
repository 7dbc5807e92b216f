#pragma once

// How the microphone meter draws a level: a bar over a track, never thinner
// than 2 px, green once the level is above the noise floor.
class MicLevelMeterScale
{
public:
    MicLevelMeterScale() = delete;

    // The level limited to 0...1; below 0 or not a number counts as 0.
    static double fraction(float level);
    // Green above 0.02, grey otherwise (not a number included).
    static bool isActive(float level);
    // The bar's width on a track of `trackWidth` px: max(track x fraction, 2).
    static int barWidth(float level, int trackWidth);
};
