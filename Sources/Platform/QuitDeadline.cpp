#include "QuitDeadline.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Shared with the watch thread, which may outlive every other object of the
// process: made once and never freed.
struct Watch
{
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    Clock::time_point deadline;
    std::atomic<int> exitStatus{0};
    // Bumped by resetForTesting(): a watch of an earlier start stands down.
    quint64 generation = 0;
};

Watch &watch()
{
    static Watch *const shared = new Watch;
    return *shared;
}

void endProcess(int status)
{
    // Only what is safe while other threads may hold any lock.
    static const char message[] = "kelvrin: quitting took longer than its bound; ending now\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(status);
}

} // namespace

void QuitDeadline::start()
{
    Watch &state = watch();
    std::lock_guard lock(state.mutex);
    if (state.started)
        return;
    state.started = true;
    state.deadline = Clock::now() + bound;
    const quint64 generation = state.generation;
    std::thread([&state, generation] {
        // Only the time the process runs counts: while it is stopped (a
        // SIGSTOP, a machine suspended mid-quit) its quit makes no progress,
        // and ending it the moment it runs again would cut short a quit
        // that was on time. A gap longer than a tick counts as one tick.
        constexpr auto tick = std::chrono::milliseconds(100);
        std::unique_lock lock(state.mutex);
        Clock::duration spent{};
        Clock::time_point last = Clock::now();
        while (spent < bound) {
            if (state.changed.wait_for(lock, tick, [&] { return state.generation != generation; }))
                return;
            const Clock::time_point now = Clock::now();
            spent += std::min<Clock::duration>(now - last, 2 * tick);
            last = now;
        }
        endProcess(state.exitStatus.load());
    }).detach();
}

bool QuitDeadline::isStarted()
{
    Watch &state = watch();
    std::lock_guard lock(state.mutex);
    return state.started;
}

std::chrono::milliseconds QuitDeadline::remaining(std::chrono::milliseconds reserve)
{
    Watch &state = watch();
    std::lock_guard lock(state.mutex);
    if (!state.started)
        return std::max(bound - reserve, std::chrono::milliseconds(0));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(state.deadline - Clock::now()) - reserve;
    return std::max(left, std::chrono::milliseconds(0));
}

void QuitDeadline::setExitStatus(int status)
{
    watch().exitStatus.store(status);
}

void QuitDeadline::resetForTesting()
{
    Watch &state = watch();
    {
        std::lock_guard lock(state.mutex);
        state.started = false;
        ++state.generation;
        state.exitStatus.store(0);
    }
    state.changed.notify_all();
}
