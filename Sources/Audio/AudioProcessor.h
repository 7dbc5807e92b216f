#pragma once

#include "AudioBufferProvider.h"
#include "AudioChannel.h"
#include "AudioTypes.h"
#include "SampleConverter.h"
#include "SampleRingBuffer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

// The shared sample path of both capture channels. Audio threads hand it their
// blocks; it converts them to 24 kHz mono float, appends them to the channel's
// rolling buffer (at most 60 s) under one lock, places the channel's first sample
// on a clock shared by both channels, and meters levels. Transcription reads both
// buffers through AudioBufferProvider.
//
// Threads: processAndBuffer() and meterLevel() are called from audio threads (one
// producer per channel); everything else from any thread.
class AudioProcessor : public AudioBufferProvider
{
public:
    static constexpr int kTargetSampleRate = 24000;
    static constexpr std::int64_t kMaxBufferSamples = 1'440'000;
    static constexpr double kLevelUpdateInterval = 0.03;

    AudioProcessor();

    // Whether audio callbacks may process audio (switched by capture start and stop).
    void setActive(bool active);
    bool isActive() const;

    // Converts one block of the channel and appends it. Returns the converted
    // samples; the view stays valid until the next call for the same channel.
    // Empty when nothing could be converted or the processor is inactive.
    std::span<const float> processAndBuffer(AudioChannel channel, const AudioChunk &chunk);

    // Sample offset of a block captured at `timestampSeconds` since the first
    // block of this run (on either channel), which defines time 0.
    std::int64_t computeStartOffset(double timestampSeconds);

    // Appends already converted samples; the channel's first append of a run
    // places its first sample at absolute index `offset`.
    void append(AudioChannel channel, std::int64_t offset, std::span<const float> samples);

    // Level of a converted block (RMS x 10, capped at 1), returned only when more
    // than kLevelUpdateInterval has passed since the channel's last level.
    std::optional<float> meterLevel(AudioChannel channel, std::span<const float> samples, double nowSeconds);
    static float levelOf(std::span<const float> samples);

    // Stop sequence: empties both buffers and their indices, forgets the start
    // time and level times, and makes both converters start afresh.
    void clearBuffers();
    void resetTiming();
    void requestConverterReset();

    // AudioBufferProvider
    ChannelBuffers getChannelBuffers() const override;
    void readChannels(std::int64_t micFrom, std::int64_t sysFrom, std::int64_t maxSamples,
                      ChannelReads &out) const override;

private:
    struct ChannelState
    {
        ChannelState();
        // Conversion state, used only by the channel's audio thread (and reset).
        std::mutex convertLock;
        SampleConverter converter;
        std::vector<float> scratch;
        bool converterResetPending = false;
        // Guarded by m_bufferLock.
        SampleRingBuffer buffer;
        std::optional<std::int64_t> startOffset;
        // Guarded by m_timingLock.
        double lastLevelUpdate = 0;
    };

    ChannelState &state(AudioChannel channel) { return m_channels[channel == AudioChannel::Microphone ? 0 : 1]; }
    static void readSlice(const SampleRingBuffer &buffer, std::int64_t from, std::int64_t maxSamples, ChannelSlice &out);

    std::array<ChannelState, 2> m_channels;
    mutable std::mutex m_bufferLock;
    std::mutex m_timingLock;
    std::optional<double> m_captureStartTime; // guarded by m_timingLock
    std::atomic<bool> m_active{false};
};
