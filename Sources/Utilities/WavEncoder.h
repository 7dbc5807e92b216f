#pragma once

#include <QByteArray>

#include <span>

// Mono float samples as an in-memory WAV file: a 44-byte RIFF header, then
// 16-bit signed little-endian PCM. A sample is scaled by 32767 (so 1.0 gives
// 32767 and -1.0 gives -32767) and truncated toward zero; samples beyond the
// 16-bit range saturate, and NaN gives 0.
class WavEncoder
{
public:
    // Empty when the format cannot describe the input: a sample rate that is
    // not positive or whose byte rate overflows 32 bits, or more samples than a
    // 32-bit RIFF size can hold.
    static QByteArray toWAVData(std::span<const float> samples, int sampleRate);
};
