#pragma once

#include "TranscriptionClock.h"

#include <vector>

// Real timers with every wait scaled down, recording the waits asked for, so
// a test runs the loop's seconds of back-off in milliseconds.
class RecordingClock : public TranscriptionClock
{
public:
    explicit RecordingClock(double scale) : m_scale(scale) {}

    QCoro::Task<void> sleep(std::chrono::milliseconds duration, std::shared_ptr<CancellationFlag> cancel) override;

    // Every wait asked for, in order, except the short polls (below `floor`).
    std::vector<std::chrono::milliseconds> waitsAtLeast(std::chrono::milliseconds floor) const;

private:
    double m_scale;
    std::vector<std::chrono::milliseconds> m_requested;
};
