#include "SampleConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

SampleConverter::SampleConverter(int targetRate)
    : m_targetRate(targetRate)
{
}

void SampleConverter::reset()
{
    m_input = {};
    m_resample = false;
    m_history.clear();
    m_time = 0;
}

void SampleConverter::configure(const AudioSampleFormat &input, std::size_t expectedMaxFrames)
{
    const bool sameRate = m_input.isValid() && m_input.sampleRate == input.sampleRate;
    m_input = input;
    if (!input.isValid())
        return;
    m_resample = input.sampleRate != m_targetRate;
    if (!m_resample) {
        m_history.clear();
        return;
    }
    m_step = static_cast<double>(input.sampleRate) / m_targetRate;
    if (!sameRate || m_filter.empty())
        buildFilter();
    // The filter starts on silence, so the first output sample lines up with the
    // first input sample.
    m_history.assign(kHalfTaps, 0.0f);
    m_history.reserve(expectedMaxFrames + 4 * kHalfTaps + 8);
    m_time = kHalfTaps;
}

void SampleConverter::buildFilter()
{
    constexpr int taps = 2 * kHalfTaps;
    const double pi = std::numbers::pi;
    // Cut-off a little below the lower Nyquist frequency, relative to the input's.
    const double cutoff = std::min(1.0, static_cast<double>(m_targetRate) / m_input.sampleRate) * 0.92;
    m_filter.assign(static_cast<std::size_t>(kPhases + 1) * taps, 0.0f);
    for (int p = 0; p <= kPhases; ++p) {
        const double frac = static_cast<double>(p) / kPhases;
        float *row = &m_filter[static_cast<std::size_t>(p) * taps];
        double sum = 0;
        for (int k = 0; k < taps; ++k) {
            // Tap k weighs input sample floor(t) - kHalfTaps + 1 + k.
            const double d = (k - kHalfTaps + 1) - frac;
            const double x = cutoff * d;
            const double sinc = std::abs(x) < 1e-9 ? 1.0 : std::sin(pi * x) / (pi * x);
            const double u = (d + kHalfTaps) / (2.0 * kHalfTaps);
            const double window = (u <= 0 || u >= 1)
                ? 0.0
                : 0.42 - 0.5 * std::cos(2 * pi * u) + 0.08 * std::cos(4 * pi * u);
            const double h = cutoff * sinc * window;
            row[k] = static_cast<float>(h);
            sum += h;
        }
        // Unity gain at DC for every phase.
        for (int k = 0; k < taps; ++k)
            row[k] = static_cast<float>(row[k] / sum);
    }
}

std::size_t SampleConverter::maxOutputFrames(std::size_t inputFrames) const
{
    if (!m_input.isValid())
        return 0;
    if (!m_resample)
        return inputFrames;
    // The history can hold up to one output step of input beyond what this block adds.
    return static_cast<std::size_t>(std::ceil((inputFrames + 2.0 * kHalfTaps) / m_step)) + 2;
}

void SampleConverter::downmix(const void *data, std::size_t frames, float *out) const
{
    const int channels = m_input.channels;
    if (m_input.encoding == AudioSampleEncoding::Float32) {
        const float *in = static_cast<const float *>(data);
        if (channels == 1) {
            std::memcpy(out, in, frames * sizeof(float));
            return;
        }
        const float scale = 1.0f / channels;
        for (std::size_t f = 0; f < frames; ++f) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += in[f * channels + c];
            out[f] = sum * scale;
        }
    } else {
        const std::int16_t *in = static_cast<const std::int16_t *>(data);
        const float scale = 1.0f / (32768.0f * channels);
        for (std::size_t f = 0; f < frames; ++f) {
            int sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += in[f * channels + c];
            out[f] = static_cast<float>(sum) * scale;
        }
    }
}

std::size_t SampleConverter::convert(const void *data, std::size_t frames, float *out)
{
    if (!m_input.isValid() || data == nullptr || frames == 0)
        return 0;
    if (!m_resample) {
        downmix(data, frames, out);
        return frames;
    }

    const std::size_t kept = m_history.size();
    m_history.resize(kept + frames);
    downmix(data, frames, m_history.data() + kept);

    constexpr int taps = 2 * kHalfTaps;
    const float *x = m_history.data();
    const std::int64_t available = static_cast<std::int64_t>(m_history.size());
    std::size_t written = 0;
    while (true) {
        const std::int64_t base = static_cast<std::int64_t>(m_time);
        if (base + kHalfTaps >= available)
            break;
        const double frac = m_time - static_cast<double>(base);
        const int phase = static_cast<int>(frac * kPhases + 0.5);
        const float *h = &m_filter[static_cast<std::size_t>(phase) * taps];
        const float *window = x + (base - kHalfTaps + 1);
        // Eight independent partial sums, so the compiler can vectorise the taps.
        float lanes[8] = {};
        for (int k = 0; k < taps; k += 8) {
            for (int j = 0; j < 8; ++j)
                lanes[j] += h[k + j] * window[k + j];
        }
        out[written++] = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
        m_time += m_step;
    }

    // Keep only the input the next output samples still reach back to.
    const std::int64_t firstNeeded = static_cast<std::int64_t>(m_time) - kHalfTaps + 1;
    if (firstNeeded > 0) {
        const std::size_t drop = static_cast<std::size_t>(std::min<std::int64_t>(firstNeeded, available));
        m_history.erase(m_history.begin(), m_history.begin() + static_cast<std::ptrdiff_t>(drop));
        m_time -= static_cast<double>(drop);
    }
    return written;
}
