#pragma once

#include <cstdint>
#include <vector>

// Turns a 24 kHz mono float stream, arriving in pieces of any length, into
// 16 kHz 16-bit. Every three input samples give two output samples; the one or
// two samples a piece leaves over start the next piece, so a stream cut into
// pieces converts exactly as it would in one go (converting each piece on its
// own drops a fraction of a sample per piece and restarts the 1.5 step, which
// shifts and shortens the speech).
class PcmStreamConverter
{
public:
    // 24 kHz float to 16 kHz 16-bit: linear interpolation at 1.5 × i, clamped
    // to -1...1 (NaN gives 0, see PcmSample). The output of a piece is 2/3 of
    // its length, rounded down.
    static std::vector<std::int16_t> convert24kTo16k(const std::vector<float> &samples);

    // The output for `samples`, continuing the stream pushed so far.
    std::vector<std::int16_t> push(std::vector<float> samples);
    // Forgets the samples left over: the next push starts a new stream.
    void reset();

private:
    std::vector<float> m_carry;
};
