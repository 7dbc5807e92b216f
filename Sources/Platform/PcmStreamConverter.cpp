#include "PcmStreamConverter.h"

#include "PcmSample.h"

#include <algorithm>

std::vector<std::int16_t> PcmStreamConverter::convert24kTo16k(const std::vector<float> &samples)
{
    const std::size_t n = samples.size();
    if (n < 2)
        return {};
    const auto toPcm = [](float value) { return PcmSample::fromFloat(std::clamp(value, -1.0f, 1.0f)); };
    const std::size_t outCount = 2 * n / 3;
    std::vector<std::int16_t> out(outCount);
    for (std::size_t i = 0; i < outCount; ++i) {
        // Input position 1.5 × i: a whole sample for even i, halfway for odd i.
        const std::size_t k = 3 * i / 2;
        const float value = (i % 2 == 0 || k + 1 >= n) ? samples[k] : 0.5f * (samples[k] + samples[k + 1]);
        out[i] = toPcm(value);
    }
    return out;
}

std::vector<std::int16_t> PcmStreamConverter::push(std::vector<float> samples)
{
    if (!m_carry.empty()) {
        samples.insert(samples.begin(), m_carry.begin(), m_carry.end());
        m_carry.clear();
    }
    // A whole number of three-sample groups converts on its own: its last
    // output sample needs nothing beyond the group.
    const std::size_t whole = samples.size() - samples.size() % 3;
    m_carry.assign(samples.begin() + std::ptrdiff_t(whole), samples.end());
    samples.resize(whole);
    return convert24kTo16k(samples);
}

void PcmStreamConverter::reset()
{
    m_carry.clear();
}
