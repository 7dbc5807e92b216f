#pragma once

#include <coroutine>
#include <memory>

// A one-shot wake-up that a coroutine can await. The first fire() resumes the
// awaiting coroutine on a later turn of the event loop (never inside the
// caller's stack); later fires do nothing. Copies share one wake, so
// callbacks capture it by value. Used instead of awaiting Qt signals, whose
// repeated emissions could resume a coroutine that has moved on.
class CoroutineWake
{
public:
    CoroutineWake();

    void fire() const;
    bool isFired() const;

    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> handle) const noexcept;
    void await_resume() const noexcept {}

private:
    struct State {
        std::coroutine_handle<> waiting;
        bool fired = false;
    };
    std::shared_ptr<State> m_state;
};
