#include "RecordingClock.h"

#include "SystemTranscriptionClock.h"

#include <cmath>

QCoro::Task<void> RecordingClock::sleep(std::chrono::milliseconds duration, std::shared_ptr<CancellationFlag> cancel)
{
    m_requested.push_back(duration);
    SystemTranscriptionClock real;
    co_await real.sleep(std::chrono::milliseconds(std::llround(double(duration.count()) * m_scale)), cancel);
}

std::vector<std::chrono::milliseconds> RecordingClock::waitsAtLeast(std::chrono::milliseconds floor) const
{
    std::vector<std::chrono::milliseconds> result;
    for (const auto wait : m_requested) {
        if (wait >= floor)
            result.push_back(wait);
    }
    return result;
}
