#pragma once

#include "AudioTypes.h"

#include <cstddef>
#include <vector>

// Turns interleaved float or 16-bit audio of any rate and channel count into mono
// 32-bit float at the target rate: channels are averaged, then a windowed-sinc
// resampler (band-limited to the lower of the two rates) changes the rate. It
// keeps its filter state between blocks, so consecutive blocks of one stream
// convert seamlessly. One converter serves one stream; not thread-safe.
//
// Work buffers are sized by configure() for blocks of up to `expectedMaxFrames`;
// converting such blocks never allocates.
class SampleConverter
{
public:
    explicit SampleConverter(int targetRate);

    void configure(const AudioSampleFormat &input, std::size_t expectedMaxFrames = 48000);
    bool isConfigured() const { return m_input.isValid(); }
    const AudioSampleFormat &inputFormat() const { return m_input; }
    // Forgets the format and the filter history; the next block configures afresh.
    void reset();

    // Upper bound of the frames convert() writes for a block of `inputFrames`.
    std::size_t maxOutputFrames(std::size_t inputFrames) const;
    // Converts one block; `out` must hold maxOutputFrames(frames). Returns the
    // number of samples written.
    std::size_t convert(const void *data, std::size_t frames, float *out);

private:
    void downmix(const void *data, std::size_t frames, float *out) const;
    void buildFilter();

    static constexpr int kHalfTaps = 16;
    static constexpr int kPhases = 256;

    int m_targetRate;
    AudioSampleFormat m_input;
    bool m_resample = false;
    double m_step = 1.0;           // input samples per output sample
    double m_time = 0;             // position of the next output sample in m_history
    std::vector<float> m_history;  // mono input still needed by the filter
    std::vector<float> m_filter;   // (kPhases + 1) rows of 2 * kHalfTaps taps
};
