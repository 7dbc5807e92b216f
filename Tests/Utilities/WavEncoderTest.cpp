#include "WavEncoder.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cmath>
#include <limits>
#include <vector>

namespace {

quint32 u32At(const QByteArray &wav, int offset)
{
    return qFromLittleEndian<quint32>(wav.constData() + offset);
}

quint16 u16At(const QByteArray &wav, int offset)
{
    return qFromLittleEndian<quint16>(wav.constData() + offset);
}

qint16 sampleAt(const QByteArray &wav, int index)
{
    return qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * index);
}

} // namespace

TEST(WavEncoderTest, HeaderOfOneFullScaleSample)
{
    const std::vector<float> samples{1.0f};
    const QByteArray wav = WavEncoder::toWAVData(samples, 24000);
    const QByteArray expected = QByteArray::fromHex("52494646" "26000000" "57415645" // RIFF, 38, WAVE
                                                    "666d7420" "10000000"             // "fmt ", 16
                                                    "0100" "0100"                     // PCM, mono
                                                    "c05d0000" "80bb0000"             // 24000, 48000
                                                    "0200" "1000"                     // block align 2, 16 bits
                                                    "64617461" "02000000"             // data, 2
                                                    "ff7f");                          // 32767
    EXPECT_EQ(wav.toHex(), expected.toHex());
}

TEST(WavEncoderTest, EmptyInputIsAHeaderDescribingNoData)
{
    const QByteArray wav = WavEncoder::toWAVData({}, 16000);
    ASSERT_EQ(wav.size(), 44);
    EXPECT_EQ(u32At(wav, 4), 36u);
    EXPECT_EQ(u32At(wav, 24), 16000u);
    EXPECT_EQ(u32At(wav, 28), 32000u);
    EXPECT_EQ(u32At(wav, 40), 0u);
    EXPECT_EQ(wav.mid(36, 4), "data");
}

TEST(WavEncoderTest, SamplesScaleTruncateAndSaturate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct { float in; qint16 out; } cases[] = {
        {1.0f, 32767},      {-1.0f, -32767},     {0.0f, 0},          {-0.0f, 0},
        {0.99999f, 32766},  {-0.5f, -16383},     {0.5f, 16383},      {1.0001f, 32767},
        {2.0f, 32767},      {-1.0001f, -32768}, {-1.00001f, -32767},  {-2.0f, -32768},    {1e30f, 32767},
        {-1e30f, -32768},   {inf, 32767},        {-inf, -32768},     {nan, 0},
        {1.0f / 32767.0f, 1}, {-0.99f / 32767.0f, 0},
    };
    std::vector<float> samples;
    for (const auto &c : cases)
        samples.push_back(c.in);
    const QByteArray wav = WavEncoder::toWAVData(samples, 24000);
    ASSERT_EQ(wav.size(), 44 + 2 * int(samples.size()));
    EXPECT_EQ(u32At(wav, 40), 2 * samples.size());
    EXPECT_EQ(u32At(wav, 4), 2 * samples.size() + 36);
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(sampleAt(wav, int(i)), cases[i].out) << "sample " << cases[i].in;
    // Bytes are little-endian: -32767 is 01 80.
    EXPECT_EQ(wav.mid(46, 2).toHex(), "0180");
}

TEST(WavEncoderTest, FormatFieldsFollowTheRate)
{
    const std::vector<float> samples(3, 0.25f);
    const QByteArray wav = WavEncoder::toWAVData(samples, 16000);
    EXPECT_EQ(u32At(wav, 24), 16000u);
    EXPECT_EQ(u32At(wav, 28), 32000u);
    EXPECT_EQ(u16At(wav, 20), 1);
    EXPECT_EQ(u16At(wav, 22), 1);
    EXPECT_EQ(u16At(wav, 32), 2);
    EXPECT_EQ(u16At(wav, 34), 16);
}

TEST(WavEncoderTest, RatesTheHeaderCannotHoldGiveNothing)
{
    const std::vector<float> samples{0.1f};
    EXPECT_TRUE(WavEncoder::toWAVData(samples, 0).isEmpty());
    EXPECT_TRUE(WavEncoder::toWAVData(samples, -24000).isEmpty());
    // The largest rate whose byte rate still fits in 32 bits.
    const QByteArray wav = WavEncoder::toWAVData(samples, std::numeric_limits<int>::max());
    ASSERT_EQ(wav.size(), 46);
    EXPECT_EQ(u32At(wav, 28), 0xFFFFFFFEu);
}
