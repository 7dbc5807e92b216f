#include "WavEncoder.h"

#include "PcmSample.h"

#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr qsizetype kHeaderSize = 44;

char *putU32(char *out, quint32 value)
{
    qToLittleEndian(value, out);
    return out + 4;
}

char *putU16(char *out, quint16 value)
{
    qToLittleEndian(value, out);
    return out + 2;
}

char *putTag(char *out, const char (&tag)[5])
{
    std::memcpy(out, tag, 4);
    return out + 4;
}

} // namespace

QByteArray WavEncoder::toWAVData(std::span<const float> samples, int sampleRate)
{
    constexpr quint64 maxDataSize = std::numeric_limits<quint32>::max() - 36;
    if (sampleRate <= 0 || quint64(sampleRate) * 2 > std::numeric_limits<quint32>::max())
        return {};
    const quint64 dataSize = quint64(samples.size()) * 2;
    if (dataSize > maxDataSize)
        return {};

    QByteArray wav(kHeaderSize + qsizetype(dataSize), Qt::Uninitialized);
    char *out = wav.data();
    out = putTag(out, "RIFF");
    out = putU32(out, quint32(dataSize + 36));
    out = putTag(out, "WAVE");
    out = putTag(out, "fmt ");
    out = putU32(out, 16);
    out = putU16(out, 1); // PCM
    out = putU16(out, 1); // mono
    out = putU32(out, quint32(sampleRate));
    out = putU32(out, quint32(sampleRate) * 2);
    out = putU16(out, 2);  // block align
    out = putU16(out, 16); // bits per sample
    out = putTag(out, "data");
    out = putU32(out, quint32(dataSize));
    for (const float sample : samples)
        out = putU16(out, quint16(PcmSample::fromFloat(sample)));
    return wav;
}
