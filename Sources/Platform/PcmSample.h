#pragma once

#include <cmath>
#include <cstdint>

// A float audio sample (nominally -1...1) as 16-bit PCM, the one conversion
// every encoder of the app uses: scaled by 32767 (1 gives 32767, -1 gives
// -32767), truncated toward zero and saturated at the 16-bit range; NaN gives 0.
// A plain cast would be undefined for NaN and for values beyond the range, and
// audio from outside (a device, a file) may hold either.
class PcmSample
{
public:
    // Defined here: it runs once per sample in every encoding loop.
    static std::int16_t fromFloat(float sample)
    {
        // Multiplying in float keeps the rounding of the scale step stable.
        const float scaled = sample * 32767.0f;
        if (std::isnan(scaled))
            return 0;
        if (scaled >= 32767.0f)
            return 32767;
        if (scaled <= -32768.0f)
            return -32768;
        return static_cast<std::int16_t>(scaled);
    }
};
