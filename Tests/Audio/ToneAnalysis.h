#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace ToneAnalysis {

// A sine of `frequency` Hz and peak `amplitude`, `count` samples at `rate`.
std::vector<float> sine(double frequency, double amplitude, int rate, std::size_t count, double phase = 0);

double rms(std::span<const float> samples);

// Power of one frequency (Goertzel), normalised so a full-scale sine gives about 1/2.
double powerAt(std::span<const float> samples, double frequency, int rate);

// The strongest frequency, searched in `step` Hz steps between the bounds.
double dominantFrequency(std::span<const float> samples, int rate, double from = 100, double to = 4000,
                         double step = 10);

} // namespace ToneAnalysis
