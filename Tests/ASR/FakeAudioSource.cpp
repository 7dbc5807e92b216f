#include "FakeAudioSource.h"

#include <algorithm>

namespace {

void slice(const std::vector<float> &buffer, std::int64_t bufferStart, std::int64_t from, std::int64_t maxSamples,
           ChannelSlice &out)
{
    const std::int64_t bufferEnd = bufferStart + std::int64_t(buffer.size());
    out.bufferStart = bufferStart;
    out.bufferEnd = bufferEnd;
    out.samples.clear();
    if (from > bufferEnd) {
        out.start = bufferEnd;
        return;
    }
    out.start = std::max(from, bufferStart);
    const std::int64_t count = std::min(maxSamples, bufferEnd - out.start);
    const auto first = buffer.begin() + (out.start - bufferStart);
    out.samples.assign(first, first + std::max<std::int64_t>(count, 0));
}

} // namespace

ChannelBuffers FakeAudioSource::getChannelBuffers() const
{
    return {m_mic, m_sys, m_micStart, m_sysStart};
}

void FakeAudioSource::readChannels(std::int64_t micFrom, std::int64_t sysFrom, std::int64_t maxSamples,
                                   ChannelReads &out) const
{
    slice(m_mic, m_micStart, micFrom, maxSamples, out.mic);
    slice(m_sys, m_sysStart, sysFrom, maxSamples, out.sys);
}

void FakeAudioSource::appendSilence(std::int64_t count)
{
    m_mic.insert(m_mic.end(), std::size_t(count), 0.0f);
    m_sys.insert(m_sys.end(), std::size_t(count), 0.0f);
}

void FakeAudioSource::dropBefore(std::int64_t start)
{
    const auto drop = [start](std::vector<float> &buffer, std::int64_t &bufferStart) {
        const std::int64_t count = std::clamp<std::int64_t>(start - bufferStart, 0, std::int64_t(buffer.size()));
        buffer.erase(buffer.begin(), buffer.begin() + count);
        bufferStart += count;
    };
    drop(m_mic, m_micStart);
    drop(m_sys, m_sysStart);
}

void FakeAudioSource::restart()
{
    m_mic.clear();
    m_sys.clear();
    m_micStart = 0;
    m_sysStart = 0;
}
