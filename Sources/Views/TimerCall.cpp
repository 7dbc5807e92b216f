#include "TimerCall.h"

TimerCall::TimerCall(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback,
                     Qt::TimerType type)
    : m_timer(new QTimer(context))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(type);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [timer = m_timer, callback = std::move(callback)] {
        // The timer goes first: the callback may start a new call on the same context.
        timer->deleteLater();
        callback();
    });
    m_timer->start(delay);
}

TimerCall::~TimerCall()
{
    cancel();
}

void TimerCall::cancel()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

bool TimerCall::isPending() const
{
    return m_timer && m_timer->isActive();
}
