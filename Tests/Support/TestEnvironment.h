#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace TestEnvironment {

// Root of the per-process temporary folder that XDG_DATA_HOME, XDG_CONFIG_HOME
// and XDG_CACHE_HOME point into.
QString tempRoot();

// Processes Qt events until the predicate holds or the timeout passes.
// Returns whether the predicate held. Never sleeps blindly.
bool waitUntil(const std::function<bool()> &predicate,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// How long a window test waits for its window to be exposed: a loaded machine
// can take longer than Qt's default of 5 s to map one.
inline constexpr int windowExposeTimeoutMs = 20000;

// Whether the process has ended: reaped, or a zombie that nobody has
// collected yet (it holds neither CPU nor memory).
bool processHasEnded(qint64 pid);

// Runs the two timed jobs in turn, `runs` times each, and gives the fastest
// time each job reported (in ns): a moment the machine was busy with
// something else weighs on neither, so their costs compare fairly.
std::pair<qint64, qint64> fastestOfEach(int runs, const std::function<qint64()> &first,
                                        const std::function<qint64()> &second);

// Path of a file in the source tree (fixtures, scripts).
QString sourcePath(const QString &relative);

// Runs a task to completion on the current thread's event loop and returns its
// result, rethrowing what it threw. (QCoro::waitFor never returns when the task
// throws, so tests use this instead.)
template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    struct Outcome
    {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
        std::exception_ptr error;
        bool done = false;
    };
    // A task that overruns goes on after this returns: the coroutine holds
    // the task and the outcome in its own frame (no captures), so what it
    // touches then is still alive.
    const auto outcome = std::make_shared<Outcome>();
    const auto runner = [](QCoro::Task<T> task, std::shared_ptr<Outcome> outcome) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                outcome->result = true;
            } else {
                outcome->result = co_await task;
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    };
    auto running = runner(std::move(task), outcome);
    if (!waitUntil([&] { return outcome->done; }, timeout))
        throw std::runtime_error("task did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->result);
}

} // namespace TestEnvironment
