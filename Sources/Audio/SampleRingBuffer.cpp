#include "SampleRingBuffer.h"

#include <algorithm>
#include <cstring>

SampleRingBuffer::SampleRingBuffer(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1))
    // Left uninitialised on purpose: a minute of both channels is 11.5 MB,
    // and an idle or short session should not hold it resident. Pages come
    // in as audio arrives, one fault per 43 ms of a channel's audio; nothing
    // reads a sample before it was written.
    , m_data(new float[m_capacity])
{
}

void SampleRingBuffer::reset(std::int64_t startIndex)
{
    m_head = 0;
    m_size = 0;
    m_start = startIndex;
}

void SampleRingBuffer::append(const float *samples, std::size_t count)
{
    if (count == 0)
        return;
    if (count >= m_capacity) {
        // Only the newest `capacity` samples survive.
        const std::size_t skipped = count - m_capacity;
        m_start += static_cast<std::int64_t>(m_size + skipped);
        std::memcpy(m_data.get(), samples + skipped, m_capacity * sizeof(float));
        m_head = 0;
        m_size = m_capacity;
        return;
    }
    std::size_t writePos = (m_head + m_size) % m_capacity;
    const std::size_t first = std::min(count, m_capacity - writePos);
    std::memcpy(m_data.get() + writePos, samples, first * sizeof(float));
    if (first < count)
        std::memcpy(m_data.get(), samples + first, (count - first) * sizeof(float));
    m_size += count;
    if (m_size > m_capacity) {
        const std::size_t dropped = m_size - m_capacity;
        m_head = (m_head + dropped) % m_capacity;
        m_start += static_cast<std::int64_t>(dropped);
        m_size = m_capacity;
    }
}

std::size_t SampleRingBuffer::copy(std::int64_t from, std::size_t count, float *out) const
{
    if (from < m_start || from >= endIndex() || count == 0)
        return 0;
    const std::size_t offset = static_cast<std::size_t>(from - m_start);
    count = std::min(count, m_size - offset);
    const std::size_t readPos = (m_head + offset) % m_capacity;
    const std::size_t first = std::min(count, m_capacity - readPos);
    std::memcpy(out, m_data.get() + readPos, first * sizeof(float));
    if (first < count)
        std::memcpy(out + first, m_data.get(), (count - first) * sizeof(float));
    return count;
}
