#pragma once

// The heights of the audio waveform's five bars.
class WaveformBars
{
public:
    WaveformBars() = delete;

    static constexpr int barCount = 5;

    // In points: 4 + min(level, 1) × 12 × (0.7 + 0.3 × sin(2π × (index ÷ 5 + offset))).
    // A level that is not a number counts as 1.
    static double barHeight(float level, int index, double animationOffset);
    // Whether a level lifts the tallest bar visibly (a quarter point, the
    // least change antialiasing shows) above the flat bars of silence.
    static bool showsSound(float level);
};
