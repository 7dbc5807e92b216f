#include "VirtualBatchScheduler.h"

#include <algorithm>

std::shared_ptr<void> VirtualBatchScheduler::after(std::chrono::milliseconds delay, std::function<void()> tick)
{
    auto handle = std::make_shared<bool>(true);
    m_entries.push_back({m_now + delay, std::move(tick), handle});
    return handle;
}

void VirtualBatchScheduler::advance(std::chrono::milliseconds step)
{
    const auto target = m_now + step;
    while (true) {
        auto next = std::min_element(m_entries.begin(), m_entries.end(),
                                     [](const Entry &a, const Entry &b) { return a.due < b.due; });
        if (next == m_entries.end() || next->due > target)
            break;
        Entry entry = std::move(*next);
        m_entries.erase(next);
        m_now = entry.due;
        if (!entry.alive.expired())
            entry.tick();
    }
    m_now = target;
}

int VirtualBatchScheduler::pending() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry &e) { return !e.alive.expired(); }));
}
