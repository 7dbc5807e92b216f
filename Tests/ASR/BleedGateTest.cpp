#include "BleedGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t N = BleedGate::WindowLength;

std::vector<float> level(float amplitude, std::int64_t count = N)
{
    return std::vector<float>(std::size_t(count), amplitude);
}

// System audio for the windows before, at and after a chunk at index N
// (a negative level means the window was not captured).
std::vector<float> systemAround(float before, float at, float after)
{
    std::vector<float> samples;
    for (const float amplitude : {before, at, after}) {
        if (amplitude < 0)
            break;
        const auto window = level(amplitude);
        samples.insert(samples.end(), window.begin(), window.end());
    }
    return samples;
}

} // namespace

TEST(BleedGateTest, DecidesWhichChunksAreBleed)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *what;
        float mic;
        float before, at, after;
        bool speakers;
        bool bleed;
    };
    const Case cases[] = {
        {"quiet mic, loud system, speakers", 0.02f, 0.0f, 0.3f, -1, true, true},
        {"headphones never gate", 0.02f, 0.0f, 0.9f, 0.9f, false, false},
        {"silent system audio", 0.001f, 0.005f, 0.009f, -1, true, false},
        {"faint other side, silent mic", 0.0f, 0.0f, 0.02f, -1, true, true},
        {"mic above the ceiling is the user talking", 0.15f, 0.0f, 1.0f, -1, true, false},
        {"mic too loud for the ratio", 0.05f, 0.0f, 0.1f, -1, true, false},
        {"other side stopped just before the chunk", 0.01f, 0.3f, 0.0f, -1, true, true},
        {"other side starts right after the chunk", 0.01f, 0.0f, 0.0f, 0.3f, true, true},
        {"nothing captured around the chunk", 0.0f, -1, -1, -1, true, false},
        {"a NaN sample makes the chunk clean", nan, 0.0f, 0.5f, -1, true, false},
    };
    for (const auto &c : cases) {
        const auto system = systemAround(c.before, c.at, c.after);
        const float systemLevel = BleedGate::systemLoudness(N, system, 0);
        const float micLevel = BleedGate::rms(level(c.mic), N);
        EXPECT_EQ(BleedGate::isBleed(micLevel, systemLevel, c.speakers), c.bleed) << c.what;
    }
    // The limits themselves: the floor counts, the ceiling and the ratio are strict.
    EXPECT_TRUE(BleedGate::isBleed(0.0f, 0.01f, true));
    EXPECT_FALSE(BleedGate::isBleed(0.0f, std::nextafter(0.01f, 0.0f), true));
    EXPECT_FALSE(BleedGate::isBleed(0.1f, 1.0f, true));
    EXPECT_TRUE(BleedGate::isBleed(std::nextafter(0.1f, 0.0f), 1.0f, true));
    EXPECT_FALSE(BleedGate::isBleed(0.4f * 0.125f, 0.125f, true));
    EXPECT_TRUE(BleedGate::isBleed(std::nextafter(0.4f * 0.125f, 0.0f), 0.125f, true));
}

TEST(BleedGateTest, WindowsOnlyCountSamplesTheBufferHolds)
{
    // Only half of the window at the chunk is in the buffer: its RMS is over the
    // whole window, so a half-filled window of 0.02 reads as 0.02 / sqrt(2).
    const auto system = level(0.02f, N / 2);
    EXPECT_NEAR(BleedGate::systemLoudness(5 * N, system, 5 * N + N / 2), 0.02f / std::sqrt(2.0f), 1e-5f);
    // Buffer far away from the chunk: silence.
    EXPECT_EQ(BleedGate::systemLoudness(5 * N, level(0.5f), 0), 0.0f);
}

TEST(BleedGateTest, EngagesOnTheSecondBleedChunkAndReleasesOnTheFirstClean)
{
    BleedGate gate;
    const auto loudSystem = systemAround(0.3f, 0.3f, -1);
    const struct {
        bool bleed;
        bool silenced;
    } steps[] = {{true, false}, {false, false}, {true, false}, {true, true}, {true, true}, {false, false}, {true, false}};
    int index = 0;
    for (const auto &step : steps) {
        auto chunk = level(step.bleed ? 0.01f : 0.5f);
        const auto original = chunk;
        EXPECT_EQ(gate.process(chunk, N, loudSystem, 0, true), step.silenced) << "step " << index;
        EXPECT_EQ(chunk, step.silenced ? level(0.0f) : original) << "step " << index;
        ++index;
    }
}

TEST(BleedGateTest, ResetReleasesTheGate)
{
    BleedGate gate;
    const auto loudSystem = systemAround(0.3f, 0.3f, -1);
    for (int i = 0; i < 3; ++i) {
        auto chunk = level(0.01f);
        gate.process(chunk, N, loudSystem, 0, true);
    }
    ASSERT_TRUE(gate.isEngaged());
    gate.reset();
    EXPECT_FALSE(gate.isEngaged());
    auto chunk = level(0.01f);
    EXPECT_FALSE(gate.process(chunk, N, loudSystem, 0, true)) << "the first bleed chunk after a reset goes out";
}
