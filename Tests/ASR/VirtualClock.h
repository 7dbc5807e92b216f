#pragma once

#include "TranscriptionClock.h"

#include "CoroutineWake.h"

#include <vector>

// A clock that only moves when the test says so.
class VirtualClock : public TranscriptionClock
{
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, std::shared_ptr<CancellationFlag> cancel) override;

    // Moves time on and wakes every sleeper that is due, in order.
    void advance(std::chrono::milliseconds step);
    std::chrono::milliseconds now() const { return m_now; }
    int sleepers() const { return int(m_sleepers.size()); }

private:
    struct Sleeper {
        CoroutineWake wake;
        std::chrono::milliseconds due;
    };
    std::chrono::milliseconds m_now{0};
    std::vector<Sleeper> m_sleepers;
};
