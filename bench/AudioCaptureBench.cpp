// The capture path per channel, per 100 ms of audio: what the audio thread does
// with one block (conversion where needed, appending, metering, announcing the
// block) and the main thread's wake-up that takes the level over, and the
// transcription side's read of one chunk from full buffers.
#include "AudioArrivalNotifier.h"
#include "AudioProcessor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

template<typename Sample>
std::vector<Sample> block(int rate, int channels)
{
    const int frames = rate / 10;
    std::vector<Sample> out(static_cast<std::size_t>(frames * channels));
    for (int f = 0; f < frames; ++f) {
        const double value = 0.3 * std::sin(2 * std::numbers::pi * 440.0 * f / rate);
        for (int c = 0; c < channels; ++c) {
            if constexpr (std::is_same_v<Sample, float>)
                out[static_cast<std::size_t>(f * channels + c)] = static_cast<float>(value);
            else
                out[static_cast<std::size_t>(f * channels + c)] = static_cast<std::int16_t>(value * 32767);
        }
    }
    return out;
}

template<typename Sample>
void runCapturePath(benchmark::State &state, AudioSampleFormat format)
{
    AudioProcessor processor;
    processor.setActive(true);
    const auto samples = block<Sample>(format.sampleRate, format.channels);
    AudioChunk chunk;
    chunk.data = samples.data();
    chunk.frames = static_cast<std::size_t>(format.sampleRate / 10);
    chunk.format = format;
    // Fill the buffer first: the steady state is a full 60 s buffer dropping its oldest samples.
    double now = 0;
    for (int i = 0; i < 620; ++i, now += 0.1) {
        chunk.timestampSeconds = now;
        processor.processAndBuffer(AudioChannel::System, chunk);
    }
    // The level hand-off as capture does it: the audio thread leaves the level
    // in an atomic and announces the block; the woken main thread publishes it.
    AudioArrivalNotifier arrivals;
    std::atomic<float> mailbox{-1.0f};
    float published = 0;
    long handOffs = 0;
    QObject::connect(&arrivals, &AudioArrivalNotifier::arrived, [&](AudioChannel channel) {
        if (channel != AudioChannel::System)
            return;
        const float level = mailbox.exchange(-1.0f);
        if (level >= 0)
            published = level;
        ++handOffs;
    });
    for (auto _ : state) {
        chunk.timestampSeconds = now;
        const auto converted = processor.processAndBuffer(AudioChannel::System, chunk);
        if (const auto level = processor.meterLevel(AudioChannel::System, converted, now))
            mailbox.store(*level);
        arrivals.notify(AudioChannel::System);
        // The other channel's block of the same 100 ms: one wake-up carries both.
        arrivals.notify(AudioChannel::Microphone);
        QCoreApplication::processEvents();
        now += 0.1;
    }
    benchmark::DoNotOptimize(published);
    if (handOffs != long(state.iterations()))
        state.SkipWithError("a block's wake-up was not delivered");
    state.SetLabel("per 100 ms of audio, level hand-off included");
}

void captureServerFormat(benchmark::State &state)
{
    runCapturePath<float>(state, {AudioSampleEncoding::Float32, 24000, 1});
}

void captureConvert48kStereoInt16(benchmark::State &state)
{
    runCapturePath<std::int16_t>(state, {AudioSampleEncoding::Int16, 48000, 2});
}

void captureConvert44kStereoFloat(benchmark::State &state)
{
    runCapturePath<float>(state, {AudioSampleEncoding::Float32, 44100, 2});
}

// One 100 ms transcription chunk (2,400 samples per channel) from two full buffers.
void readTranscriptionChunk(benchmark::State &state)
{
    AudioProcessor processor;
    processor.setActive(true);
    const std::vector<float> samples(2400, 0.1f);
    for (int i = 0; i < 620; ++i) {
        processor.append(AudioChannel::Microphone, 0, samples);
        processor.append(AudioChannel::System, 0, samples);
    }
    ChannelReads reads;
    const ChannelBuffers whole = processor.getChannelBuffers();
    std::int64_t position = whole.micStart;
    for (auto _ : state) {
        processor.readChannels(position, position, 2400, reads);
        benchmark::DoNotOptimize(reads.mic.samples.data());
        benchmark::DoNotOptimize(reads.sys.samples.data());
        position = position + 2400 >= whole.micStart + 1'440'000 ? whole.micStart : position + 2400;
    }
    state.SetLabel("both channels, per 100 ms chunk");
}

} // namespace

BENCHMARK(captureServerFormat)->Name("Audio/CapturePath/ServerFormat24kMonoFloat")->Unit(benchmark::kMicrosecond);
BENCHMARK(captureConvert48kStereoInt16)->Name("Audio/CapturePath/Convert48kStereoInt16")->Unit(benchmark::kMicrosecond);
BENCHMARK(captureConvert44kStereoFloat)->Name("Audio/CapturePath/Convert44k1StereoFloat")->Unit(benchmark::kMicrosecond);
BENCHMARK(readTranscriptionChunk)->Name("Audio/ReadTranscriptionChunk")->Unit(benchmark::kMicrosecond);
