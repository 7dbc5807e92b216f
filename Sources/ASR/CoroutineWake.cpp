#include "CoroutineWake.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

std::deque<std::shared_ptr<CoroutineWake::State>> &CoroutineWake::pending()
{
    static std::deque<std::shared_ptr<State>> resumes;
    return resumes;
}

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
        m_state->queued = waiting;
        pending().push_back(m_state);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [state = m_state] { resume(state); }, Qt::QueuedConnection);
    }
}

void CoroutineWake::resume(const std::shared_ptr<State> &state)
{
    const auto handle = state->queued;
    if (!handle)
        return; // already resumed by resumeQueued()
    state->queued = {};
    auto &resumes = pending();
    if (const auto it = std::find(resumes.begin(), resumes.end(), state); it != resumes.end())
        resumes.erase(it);
    handle.resume();
}

void CoroutineWake::resumeQueued()
{
    auto &resumes = pending();
    while (!resumes.empty()) {
        const std::shared_ptr<State> state = resumes.front();
        resume(state);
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
