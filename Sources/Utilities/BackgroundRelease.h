#pragma once

#include <QThreadPool>

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

// Frees large containers on a worker thread. Freeing tens of thousands of
// strings takes milliseconds of allocator work; a caller that must answer at
// once (the panic hide) takes the contents out of its members and hands them
// here. The values are no longer reachable from the caller once this returns.
class BackgroundRelease
{
public:
    template<typename... Values>
    static void release(Values &&...values)
    {
        static_assert((!std::is_lvalue_reference_v<Values> && ...), "hand the values over with std::move");
        auto bundle = std::make_shared<std::tuple<std::decay_t<Values>...>>(std::move(values)...);
        // The task holds the only reference, so the last release runs on the worker.
        QThreadPool::globalInstance()->start([bundle = std::move(bundle)]() mutable { bundle.reset(); });
    }
};
