#include "AllocationCounter.h"
#include "AudioProcessor.h"
#include "SampleConverter.h"
#include "ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

AudioChunk floatChunk(const std::vector<float> &samples, double timestamp, int rate = 24000)
{
    AudioChunk chunk;
    chunk.data = samples.data();
    chunk.frames = samples.size();
    chunk.format = {AudioSampleEncoding::Float32, rate, 1};
    chunk.timestampSeconds = timestamp;
    return chunk;
}

// Samples whose value encodes their position in the stream, so any reordering,
// loss or duplication shows.
std::vector<float> ramp(std::int64_t first, std::size_t count)
{
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>((first + static_cast<std::int64_t>(i)) % 1000000);
    return out;
}

} // namespace

TEST(AudioProcessor, KeepsTheNewestSixtySecondsWithAbsoluteIndices)
{
    AudioProcessor processor;
    processor.setActive(true);
    const std::size_t block = 2400;
    const std::int64_t blocks = 610; // 61 s
    for (std::int64_t b = 0; b < blocks; ++b)
        processor.processAndBuffer(AudioChannel::System, floatChunk(ramp(b * block, block), 100.0 + b * 0.1));

    const ChannelBuffers snapshot = processor.getChannelBuffers();
    const std::int64_t appended = blocks * block;
    ASSERT_EQ(snapshot.sys.size(), 1'440'000u);
    EXPECT_EQ(snapshot.sysStart, appended - 1'440'000);
    EXPECT_TRUE(snapshot.mic.empty());
    // Absolute index i holds the sample appended i-th.
    for (std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(719'999), std::size_t(1'439'999)})
        EXPECT_EQ(snapshot.sys[i], static_cast<float>((snapshot.sysStart + std::int64_t(i)) % 1000000)) << i;

    // A ranged read equals the slice of the whole snapshot, across the wrap point.
    ChannelReads reads;
    for (std::int64_t from : {std::int64_t(0), snapshot.sysStart + 5, appended - 1000, appended + 50}) {
        processor.readChannels(0, from, 2400, reads);
        const std::int64_t start = std::clamp(from, snapshot.sysStart, appended);
        const std::int64_t count = std::min<std::int64_t>(2400, appended - start);
        EXPECT_EQ(reads.sys.start, start) << from;
        EXPECT_EQ(reads.sys.bufferStart, snapshot.sysStart);
        EXPECT_EQ(reads.sys.bufferEnd, appended);
        ASSERT_EQ(reads.sys.samples.size(), std::size_t(count)) << from;
        const auto offset = static_cast<std::ptrdiff_t>(start - snapshot.sysStart);
        EXPECT_TRUE(std::equal(reads.sys.samples.begin(), reads.sys.samples.end(), snapshot.sys.begin() + offset));
    }
}

TEST(AudioProcessor, BothChannelsShareOneClock)
{
    struct Case
    {
        const char *name;
        bool micFirst;
        double micTime;
        double sysTime;
        std::int64_t micStart;
        std::int64_t sysStart;
    };
    const Case cases[] = {
        {"system starts half a second after the microphone", true, 10.0, 10.5, 0, 12000},
        {"microphone starts a quarter second after system", false, 10.25, 10.0, 6000, 0},
        // The microphone's first block defines time 0; system audio stamped before
        // it cannot lie before 0.
        {"earlier time stamp than the start time", true, 10.0, 9.0, 0, 0},
    };
    for (const Case &c : cases) {
        AudioProcessor processor;
        processor.setActive(true);
        const std::vector<float> block(480, 0.25f);
        if (c.micFirst) {
            processor.processAndBuffer(AudioChannel::Microphone, floatChunk(block, c.micTime));
            processor.processAndBuffer(AudioChannel::System, floatChunk(block, c.sysTime));
        } else {
            processor.processAndBuffer(AudioChannel::System, floatChunk(block, c.sysTime));
            processor.processAndBuffer(AudioChannel::Microphone, floatChunk(block, c.micTime));
        }
        // Later blocks follow on without looking at their time stamps.
        processor.processAndBuffer(AudioChannel::System, floatChunk(block, c.sysTime + 5));
        const ChannelBuffers snapshot = processor.getChannelBuffers();
        EXPECT_EQ(snapshot.micStart, c.micStart) << c.name;
        EXPECT_EQ(snapshot.sysStart, c.sysStart) << c.name;
        EXPECT_EQ(snapshot.sys.size(), 960u) << c.name;
    }
}

TEST(AudioProcessor, StopSequenceStartsTheNextRunAtIndexZero)
{
    AudioProcessor processor;
    processor.setActive(true);
    processor.processAndBuffer(AudioChannel::Microphone, floatChunk(ramp(0, 2400), 1.0));
    processor.processAndBuffer(AudioChannel::System, floatChunk(ramp(0, 2400), 2.0));

    processor.setActive(false);
    EXPECT_TRUE(processor.processAndBuffer(AudioChannel::Microphone, floatChunk(ramp(0, 100), 3.0)).empty());
    processor.clearBuffers();
    processor.requestConverterReset();
    processor.resetTiming();
    ChannelBuffers snapshot = processor.getChannelBuffers();
    EXPECT_TRUE(snapshot.mic.empty());
    EXPECT_TRUE(snapshot.sys.empty());
    EXPECT_EQ(snapshot.micStart, 0);
    EXPECT_EQ(snapshot.sysStart, 0);

    // A new run takes its start time afresh from its first block.
    processor.setActive(true);
    processor.processAndBuffer(AudioChannel::System, floatChunk(ramp(0, 240), 500.0));
    processor.processAndBuffer(AudioChannel::Microphone, floatChunk(ramp(0, 240), 500.1));
    snapshot = processor.getChannelBuffers();
    EXPECT_EQ(snapshot.sysStart, 0);
    EXPECT_EQ(snapshot.micStart, 2400);
}

TEST(AudioProcessor, LevelIsTenTimesTheRmsCappedAtOne)
{
    struct Case
    {
        double amplitude; // of a sine: RMS = amplitude / sqrt(2)
        float level;
    };
    const Case cases[] = {{0.0, 0.0f}, {0.05 * std::sqrt(2.0), 0.5f}, {0.1 * std::sqrt(2.0), 1.0f}, {0.9, 1.0f}};
    for (const Case &c : cases) {
        const auto samples = ToneAnalysis::sine(1000, c.amplitude, 24000, 2400);
        EXPECT_NEAR(AudioProcessor::levelOf(samples), c.level, 0.002) << c.amplitude;
    }
}

TEST(AudioProcessor, LevelsAreThrottledPerChannel)
{
    AudioProcessor processor;
    const std::vector<float> loud(240, 0.05f);
    EXPECT_TRUE(processor.meterLevel(AudioChannel::Microphone, loud, 1.0).has_value());
    EXPECT_FALSE(processor.meterLevel(AudioChannel::Microphone, loud, 1.02).has_value());
    EXPECT_FALSE(processor.meterLevel(AudioChannel::Microphone, loud, 1.029).has_value());
    // The other channel keeps its own time.
    EXPECT_TRUE(processor.meterLevel(AudioChannel::System, loud, 1.02).has_value());
    EXPECT_TRUE(processor.meterLevel(AudioChannel::Microphone, loud, 1.031).has_value());
    EXPECT_FALSE(processor.meterLevel(AudioChannel::Microphone, {}, 5.0).has_value());
}

TEST(SampleConverter, ConvertsAnyFormatToTwentyFourKilohertzMono)
{
    struct Case
    {
        AudioSampleFormat format;
    };
    const Case cases[] = {
        {{AudioSampleEncoding::Float32, 24000, 1}},
        {{AudioSampleEncoding::Float32, 48000, 2}},
        {{AudioSampleEncoding::Int16, 44100, 2}},
        {{AudioSampleEncoding::Int16, 16000, 1}},
        {{AudioSampleEncoding::Float32, 22050, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format.sampleRate << " Hz x" << c.format.channels);
        const int rate = c.format.sampleRate;
        const auto tone = ToneAnalysis::sine(1000, 0.5, rate, std::size_t(rate)); // 1 s
        // Interleave into the input encoding, same signal on every channel.
        std::vector<float> asFloat;
        std::vector<std::int16_t> asInt;
        for (float s : tone)
            for (int ch = 0; ch < c.format.channels; ++ch) {
                asFloat.push_back(s);
                asInt.push_back(static_cast<std::int16_t>(std::lround(s * 32767)));
            }
        const char *bytes = c.format.encoding == AudioSampleEncoding::Float32
            ? reinterpret_cast<const char *>(asFloat.data())
            : reinterpret_cast<const char *>(asInt.data());

        SampleConverter converter(24000);
        converter.configure(c.format);
        std::vector<float> out;
        // Feed in uneven blocks: the filter state must carry across them.
        std::size_t done = 0;
        const std::size_t blocks[] = {1000, 37, 4096, 333};
        std::size_t i = 0;
        while (done < tone.size()) {
            const std::size_t n = std::min(blocks[i++ % 4], tone.size() - done);
            std::vector<float> part(converter.maxOutputFrames(n));
            const std::size_t written = converter.convert(bytes + done * c.format.bytesPerFrame(), n, part.data());
            ASSERT_LE(written, part.size());
            out.insert(out.end(), part.begin(), part.begin() + static_cast<std::ptrdiff_t>(written));
            done += n;
        }
        EXPECT_NEAR(double(out.size()), 24000.0, 40.0);
        // Skip the filter's start-up; the steady part is the tone, at the same level.
        const std::span<const float> steady(out.data() + 200, out.size() - 400);
        EXPECT_NEAR(ToneAnalysis::dominantFrequency(steady, 24000, 500, 2000, 5), 1000.0, 5.0);
        EXPECT_NEAR(ToneAnalysis::rms(steady), 0.5 / std::sqrt(2.0), 0.01);
    }
}

TEST(SampleConverter, RemovesWhatTheLowerRateCannotCarry)
{
    // 15 kHz at 48 kHz is above the 12 kHz Nyquist limit of 24 kHz: it must not
    // fold back into the speech band.
    SampleConverter converter(24000);
    converter.configure({AudioSampleEncoding::Float32, 48000, 1});
    const auto tone = ToneAnalysis::sine(15000, 0.5, 48000, 48000);
    std::vector<float> out(converter.maxOutputFrames(tone.size()));
    out.resize(converter.convert(tone.data(), tone.size(), out.data()));
    const std::span<const float> steady(out.data() + 200, out.size() - 400);
    EXPECT_LT(ToneAnalysis::rms(steady), 0.01);
}

TEST(AudioProcessor, SteadyCapturePathDoesNotAllocate)
{
    struct Case
    {
        AudioSampleFormat format;
    };
    const Case cases[] = {{{AudioSampleEncoding::Float32, 24000, 1}}, {{AudioSampleEncoding::Int16, 48000, 2}}};
    for (const Case &c : cases) {
        AudioProcessor processor;
        processor.setActive(true);
        const std::size_t frames = static_cast<std::size_t>(c.format.sampleRate / 10);
        const std::vector<char> block(frames * c.format.bytesPerFrame(), 0);
        AudioChunk chunk{block.data(), frames, c.format, 0.0};
        ChannelReads reads;
        // The first blocks size the converter and the reader's vectors.
        for (int i = 0; i < 3; ++i) {
            processor.processAndBuffer(AudioChannel::Microphone, chunk);
            processor.readChannels(0, 0, 2400, reads);
        }
        AllocationCounter counter;
        for (int i = 0; i < 20; ++i) {
            chunk.timestampSeconds = 1.0 + i * 0.1;
            const auto samples = processor.processAndBuffer(AudioChannel::Microphone, chunk);
            processor.meterLevel(AudioChannel::Microphone, samples, chunk.timestampSeconds);
            processor.readChannels(i * 2400, 0, 2400, reads);
        }
        EXPECT_EQ(counter.count(), 0u) << c.format.sampleRate;
    }
}
