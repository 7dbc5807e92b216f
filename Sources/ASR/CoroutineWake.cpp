#include "CoroutineWake.h"

#include <QCoreApplication>
#include <QMetaObject>

CoroutineWake::CoroutineWake()
    : m_state(std::make_shared<State>())
{
}

void CoroutineWake::fire() const
{
    if (m_state->fired)
        return;
    m_state->fired = true;
    if (const auto waiting = m_state->waiting) {
        m_state->waiting = {};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
}

bool CoroutineWake::isFired() const
{
    return m_state->fired;
}

bool CoroutineWake::await_ready() const noexcept
{
    return m_state->fired;
}

void CoroutineWake::await_suspend(std::coroutine_handle<> handle) const noexcept
{
    m_state->waiting = handle;
}
