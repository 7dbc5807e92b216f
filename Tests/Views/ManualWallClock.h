#pragma once

#include "ManualViewClock.h"
#include "WallClock.h"

// A calendar clock that moves only when the test advances it; due calls run
// in time order, each at its own moment. Its delayed calls are a manual view
// clock's, read as calendar time from the start date.
class ManualWallClock final : public WallClock
{
public:
    explicit ManualWallClock(QDateTime start) : m_start(std::move(start)), m_origin(m_steady.now()) {}

    QDateTime now() const override { return m_start.addMSecs((m_steady.now() - m_origin).count()); }
    std::shared_ptr<Call> callAfter(std::chrono::milliseconds delay, QObject *context,
                                    std::function<void()> callback) override
    {
        return m_steady.callAfter(delay, context, std::move(callback));
    }

    void advance(std::chrono::milliseconds by) { m_steady.advance(by); }
    int pendingCount() const { return m_steady.pendingCount(); }

private:
    QDateTime m_start;
    ManualViewClock m_steady;
    std::chrono::milliseconds m_origin;
};
