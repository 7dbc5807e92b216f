#include "PcmStreamConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace {

std::vector<float> tone(std::size_t count)
{
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = 0.8f * float(std::sin(double(i) * 0.37));
    return samples;
}

} // namespace

// A stream cut into pieces converts sample for sample as it does in one go,
// whatever the pieces' lengths (the capture side and the network choose them).
TEST(PcmStreamConverter, PiecesOfAnyLengthConvertAsTheWholeStream)
{
    const std::vector<float> stream = tone(4801);
    const auto whole = PcmStreamConverter::convert24kTo16k(stream);
    ASSERT_EQ(whole.size(), 3200u);

    const std::vector<std::vector<std::size_t>> cuts = {
        {2400, 2401},        // the app's 100 ms chunks
        {1024, 1024, 1024, 1024, 705},
        {1, 1, 1, 1, 4797}, // single samples first
        {2, 2, 4797},
        {1000, 0, 1000, 2801}, // an empty piece on the way
    };
    for (const auto &lengths : cuts) {
        SCOPED_TRACE(::testing::PrintToString(lengths));
        ASSERT_EQ(std::accumulate(lengths.begin(), lengths.end(), std::size_t(0)), stream.size());
        PcmStreamConverter converter;
        std::vector<std::int16_t> joined;
        std::size_t at = 0;
        for (std::size_t length : lengths) {
            const auto out = converter.push(std::vector<float>(stream.begin() + std::ptrdiff_t(at),
                                                               stream.begin() + std::ptrdiff_t(at + length)));
            joined.insert(joined.end(), out.begin(), out.end());
            at += length;
        }
        // The last sample waits for two more: everything before it is out.
        EXPECT_EQ(joined, whole);
    }
}

TEST(PcmStreamConverter, ResetStartsANewStream)
{
    PcmStreamConverter converter;
    EXPECT_TRUE(converter.push({0.5f, 0.5f}).empty()); // held for the next piece
    converter.reset();
    const auto out = converter.push({0.0f, 0.5f, 1.0f});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], std::int16_t(0.75f * 32767));
}

// Audio from a device or a file may hold any float: every one gives a defined
// 16-bit value (a plain cast of NaN is undefined behaviour).
TEST(PcmStreamConverter, EveryFloatBecomesADefinedSample)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct { float in; std::int16_t out; } cases[] = {
        {nan, 0},          {-nan, 0},        {inf, 32767},       {-inf, -32767},     {2.0f, 32767},
        {-2.0f, -32767},   {1e30f, 32767},   {-1e30f, -32767},   {1.0f, 32767},      {-1.0f, -32767},
        {0.5f, 16383},     {-0.5f, -16383},  {0.0f, 0},          {1.0f / 32767.0f, 1},
    };
    // Each value at a whole-sample position (input 3j gives output 2j), with
    // silence between, so it is converted as it stands.
    std::vector<float> stream;
    for (const auto &c : cases)
        stream.insert(stream.end(), {c.in, 0.0f, 0.0f});
    const auto whole = PcmStreamConverter::convert24kTo16k(stream);
    PcmStreamConverter converter;
    auto pushed = converter.push(std::vector<float>(stream.begin(), stream.begin() + 7));
    const auto rest = converter.push(std::vector<float>(stream.begin() + 7, stream.end()));
    pushed.insert(pushed.end(), rest.begin(), rest.end());
    ASSERT_EQ(whole.size(), 2 * std::size(cases));
    ASSERT_EQ(pushed, whole);
    for (std::size_t j = 0; j < std::size(cases); ++j) {
        EXPECT_EQ(whole[2 * j], cases[j].out) << "sample " << cases[j].in;
        EXPECT_EQ(whole[2 * j + 1], 0) << "between " << cases[j].in << " and silence";
    }
}
