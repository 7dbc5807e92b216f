#pragma once

#include "StreamBatcher.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// A batcher clock that moves only when the test says so.
class VirtualBatchScheduler : public StreamBatcher::Scheduler
{
public:
    std::shared_ptr<void> after(std::chrono::milliseconds delay, std::function<void()> tick) override;

    // Moves time on and fires every tick that is due, in order.
    void advance(std::chrono::milliseconds step);
    // Live (not cancelled, not fired) ticks.
    int pending() const;
    std::chrono::milliseconds now() const { return m_now; }

private:
    struct Entry
    {
        std::chrono::milliseconds due;
        std::function<void()> tick;
        std::weak_ptr<bool> alive;
    };
    std::chrono::milliseconds m_now{0};
    std::vector<Entry> m_entries;
};
