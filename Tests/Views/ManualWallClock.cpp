#include "ManualWallClock.h"

#include <algorithm>

struct ManualWallClock::Entry final : WallClock::Call
{
    QDateTime due;
    QPointer<QObject> context;
    std::function<void()> callback;
    bool cancelled = false;

    void cancel() override { cancelled = true; }
    bool isPending() const override { return !cancelled; }
};

std::shared_ptr<WallClock::Call> ManualWallClock::callAfter(std::chrono::milliseconds delay, QObject *context,
                                                            std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>();
    entry->due = m_now.addMSecs(delay.count());
    entry->context = context;
    entry->callback = std::move(callback);
    m_entries.push_back(entry);
    return entry;
}

void ManualWallClock::advance(std::chrono::milliseconds by)
{
    const QDateTime end = m_now.addMSecs(by.count());
    for (;;) {
        std::erase_if(m_entries, [](const auto &entry) { return entry->cancelled; });
        auto next = std::min_element(m_entries.begin(), m_entries.end(),
                                     [](const auto &a, const auto &b) { return a->due < b->due; });
        if (next == m_entries.end() || (*next)->due > end)
            break;
        std::shared_ptr<Entry> entry = *next;
        m_entries.erase(next);
        m_now = entry->due;
        entry->cancelled = true;
        if (entry->context)
            entry->callback();
    }
    m_now = end;
}

int ManualWallClock::pendingCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto &entry) { return !entry->cancelled; }));
}
