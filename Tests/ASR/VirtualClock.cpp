#include "VirtualClock.h"

#include <QCoreApplication>

#include <algorithm>

QCoro::Task<void> VirtualClock::sleep(std::chrono::milliseconds duration, std::shared_ptr<CancellationFlag> cancel)
{
    if (cancel && cancel->isCancelled())
        co_return;
    CoroutineWake wake;
    m_sleepers.push_back({wake, m_now + duration});
    QObject scope;
    if (cancel)
        QObject::connect(cancel.get(), &CancellationFlag::cancelled, &scope, [wake] { wake.fire(); });
    co_await wake;
    std::erase_if(m_sleepers, [](const Sleeper &s) { return s.wake.isFired(); });
}

void VirtualClock::advance(std::chrono::milliseconds step)
{
    m_now += step;
    std::vector<Sleeper> due;
    for (const auto &sleeper : m_sleepers) {
        if (!sleeper.wake.isFired() && sleeper.due <= m_now)
            due.push_back(sleeper);
    }
    std::stable_sort(due.begin(), due.end(), [](const Sleeper &a, const Sleeper &b) { return a.due < b.due; });
    for (const auto &sleeper : due)
        sleeper.wake.fire();
    // Sleepers resume on the next turn of the event loop, in the order they woke.
    QCoreApplication::sendPostedEvents();
}
