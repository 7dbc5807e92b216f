#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Fixed-capacity rolling buffer of samples with absolute indices: appending past
// the capacity drops the oldest samples and advances the start index. Storage is
// allocated once, so appends never allocate. Not thread-safe: the owner locks.
class SampleRingBuffer
{
public:
    explicit SampleRingBuffer(std::size_t capacity);

    // Empties the buffer; the next sample appended gets absolute index `startIndex`.
    void reset(std::int64_t startIndex = 0);
    void append(const float *samples, std::size_t count);

    std::size_t capacity() const { return m_capacity; }
    std::size_t size() const { return m_size; }
    // Absolute index of the oldest sample held (the number of samples dropped
    // since the buffer was reset, plus the start index given then).
    std::int64_t startIndex() const { return m_start; }
    std::int64_t endIndex() const { return m_start + static_cast<std::int64_t>(m_size); }

    // Copies up to `count` samples starting at absolute index `from` (which must
    // lie in [startIndex, endIndex]) into `out`; returns how many were copied.
    std::size_t copy(std::int64_t from, std::size_t count, float *out) const;

private:
    std::size_t m_capacity;
    std::unique_ptr<float[]> m_data;
    std::size_t m_head = 0; // storage position of the oldest sample
    std::size_t m_size = 0;
    std::int64_t m_start = 0;
};
