#include "AudioProcessor.h"

#include <algorithm>
#include <cmath>

AudioProcessor::ChannelState::ChannelState()
    : converter(kTargetSampleRate)
    , buffer(static_cast<std::size_t>(kMaxBufferSamples))
{
    // Room for 1 s of output per block; larger blocks grow it once.
    scratch.resize(kTargetSampleRate + 64);
}

AudioProcessor::AudioProcessor() = default;

void AudioProcessor::setActive(bool active)
{
    m_active.store(active, std::memory_order_release);
}

bool AudioProcessor::isActive() const
{
    return m_active.load(std::memory_order_acquire);
}

std::span<const float> AudioProcessor::processAndBuffer(AudioChannel channel, const AudioChunk &chunk)
{
    if (!isActive() || chunk.data == nullptr || chunk.frames == 0 || !chunk.format.isValid())
        return {};
    ChannelState &ch = state(channel);
    std::size_t produced = 0;
    {
        std::lock_guard lock(ch.convertLock);
        if (ch.converterResetPending) {
            ch.converter.reset();
            ch.converterResetPending = false;
        }
        if (!ch.converter.isConfigured() || !(ch.converter.inputFormat() == chunk.format))
            ch.converter.configure(chunk.format, chunk.frames);
        const std::size_t needed = ch.converter.maxOutputFrames(chunk.frames);
        if (ch.scratch.size() < needed)
            ch.scratch.resize(needed);
        produced = ch.converter.convert(chunk.data, chunk.frames, ch.scratch.data());
    }
    if (produced == 0)
        return {};
    const std::span<const float> samples(ch.scratch.data(), produced);
    append(channel, computeStartOffset(chunk.timestampSeconds), samples);
    return samples;
}

std::int64_t AudioProcessor::computeStartOffset(double timestampSeconds)
{
    std::lock_guard lock(m_timingLock);
    if (!m_captureStartTime)
        m_captureStartTime = timestampSeconds;
    const double offset = (timestampSeconds - *m_captureStartTime) * kTargetSampleRate;
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(offset));
}

void AudioProcessor::append(AudioChannel channel, std::int64_t offset, std::span<const float> samples)
{
    ChannelState &ch = state(channel);
    std::lock_guard lock(m_bufferLock);
    if (!ch.startOffset) {
        ch.startOffset = offset;
        ch.buffer.reset(offset);
    }
    // Later blocks follow on contiguously: their time stamps only matter for the
    // channel's first block.
    ch.buffer.append(samples.data(), samples.size());
}

float AudioProcessor::levelOf(std::span<const float> samples)
{
    if (samples.empty())
        return 0.0f;
    double sum = 0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    const double rms = std::sqrt(sum / static_cast<double>(samples.size()));
    return static_cast<float>(std::min(1.0, rms * 10.0));
}

std::optional<float> AudioProcessor::meterLevel(AudioChannel channel, std::span<const float> samples,
                                                double nowSeconds)
{
    if (samples.empty())
        return std::nullopt;
    {
        std::lock_guard lock(m_timingLock);
        double &last = state(channel).lastLevelUpdate;
        if (!(nowSeconds - last > kLevelUpdateInterval))
            return std::nullopt;
        last = nowSeconds;
    }
    return levelOf(samples);
}

void AudioProcessor::clearBuffers()
{
    std::lock_guard lock(m_bufferLock);
    for (ChannelState &ch : m_channels) {
        ch.buffer.reset(0);
        ch.startOffset.reset();
    }
}

void AudioProcessor::resetTiming()
{
    std::lock_guard bufferLock(m_bufferLock);
    std::lock_guard timingLock(m_timingLock);
    for (ChannelState &ch : m_channels) {
        ch.buffer.reset(0);
        ch.startOffset.reset();
        ch.lastLevelUpdate = 0;
    }
    m_captureStartTime.reset();
}

void AudioProcessor::requestConverterReset()
{
    for (ChannelState &ch : m_channels) {
        std::lock_guard lock(ch.convertLock);
        ch.converterResetPending = true;
    }
}

ChannelBuffers AudioProcessor::getChannelBuffers() const
{
    ChannelBuffers result;
    std::lock_guard lock(m_bufferLock);
    const SampleRingBuffer &mic = m_channels[0].buffer;
    const SampleRingBuffer &sys = m_channels[1].buffer;
    result.mic.resize(mic.size());
    result.sys.resize(sys.size());
    mic.copy(mic.startIndex(), mic.size(), result.mic.data());
    sys.copy(sys.startIndex(), sys.size(), result.sys.data());
    result.micStart = mic.startIndex();
    result.sysStart = sys.startIndex();
    return result;
}

void AudioProcessor::readSlice(const SampleRingBuffer &buffer, std::int64_t from, std::int64_t maxSamples,
                               ChannelSlice &out)
{
    out.bufferStart = buffer.startIndex();
    out.bufferEnd = buffer.endIndex();
    out.start = std::clamp(from, out.bufferStart, out.bufferEnd);
    const std::int64_t count = std::clamp<std::int64_t>(out.bufferEnd - out.start, 0, std::max<std::int64_t>(maxSamples, 0));
    out.samples.resize(static_cast<std::size_t>(count));
    buffer.copy(out.start, static_cast<std::size_t>(count), out.samples.data());
}

void AudioProcessor::readChannels(std::int64_t micFrom, std::int64_t sysFrom, std::int64_t maxSamples,
                                  ChannelReads &out) const
{
    std::lock_guard lock(m_bufferLock);
    readSlice(m_channels[0].buffer, micFrom, maxSamples, out.mic);
    readSlice(m_channels[1].buffer, sysFrom, maxSamples, out.sys);
}
