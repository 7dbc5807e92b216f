#pragma once

#include "ViewClock.h"

#include <QPointer>

#include <vector>

// A view clock that moves only when the test advances it; due calls run in
// time order, each at its own moment.
class ManualViewClock final : public ViewClock
{
public:
    std::chrono::milliseconds now() const override { return m_now; }
    std::shared_ptr<Call> callAfter(std::chrono::milliseconds delay, QObject *context,
                                    std::function<void()> callback) override;

    void advance(std::chrono::milliseconds by);
    // Calls still waiting.
    int pendingCount() const;

private:
    struct Entry;
    std::chrono::milliseconds m_now{100000};
    std::vector<std::shared_ptr<Entry>> m_entries;
};
