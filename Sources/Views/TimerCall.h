#pragma once

#include "ViewClock.h"

#include <QPointer>
#include <QTimer>

// A delayed call on a single-shot Qt timer owned by the call's context, so the
// callback never runs once the context is gone.
class TimerCall final : public ViewClock::Call
{
public:
    TimerCall(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback,
              Qt::TimerType type = Qt::CoarseTimer);
    ~TimerCall() override;

    void cancel() override;
    bool isPending() const override;

private:
    QPointer<QTimer> m_timer;
};
