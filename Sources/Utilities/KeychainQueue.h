#pragma once

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>

#include <functional>
#include <memory>
#include <type_traits>

// The one line of keyring calls of the process. Every call that reaches the
// secret store runs on a thread of its own, one at a time and in the order the
// calls were made, and its outcome comes back to the event loop of the
// caller's thread. A keyring that shows an unlock or "create keyring" prompt,
// or never answers at all, holds up this line and nothing else: the main
// thread, the panic hide and the hot keys go on. The order is what callers
// rely on: a save made before a read is seen by that read, a delete made
// before a save never removes what the save wrote.
//
// The thread goes with the application object, after the calls already
// queued have run: no write made before quitting is lost. A keyring that
// does not answer at all holds the quit up only within the quit's bound
// (QuitDeadline); what it never answered stays undone.
class KeychainQueue
{
public:
    KeychainQueue() = delete;

    // Queues `call` to run on the keyring's thread, after every call queued
    // before it; the future gives what it returned (co_await it, from a
    // variable: GCC 12 destroys the temporaries of a co_await expression,
    // such as a lambda made into a std::function, twice). `call` must not
    // throw. Await it through outcomeOf().
    template<typename T>
    static QFuture<T> run(std::function<T()> call)
    {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        post([promise, call = std::move(call)] {
            if constexpr (std::is_void_v<T>)
                call();
            else
                promise->addResult(call());
            promise->finish();
        });
        return future;
    }

    // What a queued call gave, told on the caller's loop: the caller's code
    // after the call always runs before what awaits it, however fast the
    // keyring answered (a future already finished would go on at once).
    template<typename T>
    static QCoro::Task<T> outcomeOf(QFuture<T> future)
    {
        QFutureWatcher<T> watcher;
        // The watcher posts its news, even of a future finished already.
        watcher.setFuture(future);
        co_await qCoro(&watcher, &QFutureWatcher<T>::finished);
        if constexpr (!std::is_void_v<T>)
            co_return future.result();
    }

    // Waits on the calling thread until every call queued so far has run.
    // For the end of the process and for tests; never on a thread that must
    // stay responsive.
    static void waitForQueuedCalls();

private:
    static void post(std::function<void()> call);
};
