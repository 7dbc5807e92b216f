#include "ToneAnalysis.h"

#include <cmath>
#include <numbers>

namespace ToneAnalysis {

std::vector<float> sine(double frequency, double amplitude, int rate, std::size_t count, double phase)
{
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(amplitude * std::sin(phase + 2 * std::numbers::pi * frequency * i / rate));
    return out;
}

double rms(std::span<const float> samples)
{
    if (samples.empty())
        return 0;
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return std::sqrt(sum / samples.size());
}

double powerAt(std::span<const float> samples, double frequency, int rate)
{
    if (samples.empty())
        return 0;
    const double w = 2 * std::numbers::pi * frequency / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    const double n = static_cast<double>(samples.size());
    return 2 * power / (n * n);
}

double dominantFrequency(std::span<const float> samples, int rate, double from, double to, double step)
{
    double best = from, bestPower = -1;
    for (double f = from; f <= to; f += step) {
        const double p = powerAt(samples, f, rate);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    return best;
}

} // namespace ToneAnalysis
