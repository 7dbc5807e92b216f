#pragma once

#include "WallClock.h"

#include <QPointer>

#include <vector>

// A calendar clock that moves only when the test advances it; due calls run
// in time order, each at its own moment.
class ManualWallClock final : public WallClock
{
public:
    explicit ManualWallClock(QDateTime start) : m_now(std::move(start)) {}

    QDateTime now() const override { return m_now; }
    std::shared_ptr<Call> callAfter(std::chrono::milliseconds delay, QObject *context,
                                    std::function<void()> callback) override;

    void advance(std::chrono::milliseconds by);
    int pendingCount() const;

private:
    struct Entry;
    QDateTime m_now;
    std::vector<std::shared_ptr<Entry>> m_entries;
};
