#pragma once

#include <coroutine>
#include <deque>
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

    // Resumes at once, in the order they were fired, every coroutine whose
    // wake-up still waits for the event loop, including those fired meanwhile.
    // An owner that is going away calls this after telling its coroutines to
    // stop, so they finish now: a resume still queued when the event loop
    // ends would never run and the suspended coroutine would never be freed.
    // Main thread only.
    static void resumeQueued();

private:
    struct State {
        std::coroutine_handle<> waiting;
        std::coroutine_handle<> queued; // fired, resume not yet run
        bool fired = false;
    };
    // Fired wakes whose resume is posted but has not run yet, oldest first.
    static std::deque<std::shared_ptr<State>> &pending();
    static void resume(const std::shared_ptr<State> &state);
    std::shared_ptr<State> m_state;
};
