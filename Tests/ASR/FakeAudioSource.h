#pragma once

#include "AudioBufferProvider.h"

#include <cstdint>
#include <vector>

// Two sample buffers the test fills by hand, with absolute indices as the
// capture layer keeps them.
class FakeAudioSource : public AudioBufferProvider
{
public:
    ChannelBuffers getChannelBuffers() const override;
    void readChannels(std::int64_t micFrom, std::int64_t sysFrom, std::int64_t maxSamples,
                      ChannelReads &out) const override;

    // Appends samples; `value(i)` gives the sample at absolute index i.
    template<typename M, typename S>
    void append(std::int64_t count, M micValue, S sysValue)
    {
        for (std::int64_t i = 0; i < count; ++i) {
            m_mic.push_back(micValue(m_micStart + std::int64_t(m_mic.size())));
            m_sys.push_back(sysValue(m_sysStart + std::int64_t(m_sys.size())));
        }
    }
    void appendSilence(std::int64_t count);
    // Drops the oldest samples so that each buffer starts at `start`.
    void dropBefore(std::int64_t start);
    // Capture restarted: both buffers empty, indices from 0 again.
    void restart();

    std::int64_t end() const { return m_micStart + std::int64_t(m_mic.size()); }

private:
    std::vector<float> m_mic;
    std::vector<float> m_sys;
    std::int64_t m_micStart = 0;
    std::int64_t m_sysStart = 0;
};
