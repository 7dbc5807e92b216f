#pragma once

#include <cstdint>
#include <vector>

class AudioArrivalNotifier;

// Samples of both capture channels: 24 kHz mono float. Every sample has an
// absolute index on a clock shared by the two channels (index 0 is the first
// sample captured on either channel since capture started), so the same index
// on the microphone and the system channel refers to the same moment.
struct ChannelBuffers
{
    std::vector<float> mic;
    std::vector<float> sys;
    std::int64_t micStart = 0; // absolute index of mic[0]
    std::int64_t sysStart = 0; // absolute index of sys[0]
};

// One channel's part of a ranged read (see AudioBufferProvider::readChannels).
struct ChannelSlice
{
    std::vector<float> samples;
    std::int64_t start = 0;       // absolute index of samples[0]
    std::int64_t bufferStart = 0; // absolute index of the oldest sample still held
    std::int64_t bufferEnd = 0;   // absolute index one past the newest sample held

    std::int64_t end() const { return start + static_cast<std::int64_t>(samples.size()); }
};

struct ChannelReads
{
    ChannelSlice mic;
    ChannelSlice sys;
};

// How transcription reads captured audio. Callable from any thread; every call
// takes one consistent view of both channels, so the two results always belong
// together (the bleed gate compares them sample for sample).
//
// Reading pattern: keep an absolute read position per channel, starting at 0.
//   - Samples before a channel's start index have been dropped (each buffer keeps
//     the newest 60 s); a position behind it jumps forward to it.
//   - Indices restart at 0 after capture is stopped and started again.
class AudioBufferProvider
{
public:
    virtual ~AudioBufferProvider() = default;

    // Copies of both whole buffers and the absolute index of each one's first sample.
    virtual ChannelBuffers getChannelBuffers() const = 0;

    // Copies only the requested ranges, in one locked read: for each channel, the
    // samples from absolute index `start` = max(from, bufferStart), at most
    // `maxSamples` of them and none past bufferEnd. The result equals slicing
    // getChannelBuffers() at the same moment. When `from` lies past bufferEnd
    // (capture restarted and indices began again at 0), `start` is bufferEnd and
    // the slice is empty, so a reader can tell by start < from. `out`'s vectors are reused, so a
    // reader that keeps one ChannelReads allocates nothing after the first call.
    virtual void readChannels(std::int64_t micFrom, std::int64_t sysFrom, std::int64_t maxSamples,
                              ChannelReads &out) const = 0;

    // Announces, on the main thread, each block of audio appended; none when
    // the provider cannot tell (readers then look again after a short wait).
    virtual AudioArrivalNotifier *arrivalNotifier() const { return nullptr; }
};
