// Prep/HostileBodyTimerLateness: how late a 10 ms timer of the main thread
// fires while a page import reads a hostile body to the import's 20 MB cap
// from a local server: a gzip bomb, and a chunked body that never ends. The
// main thread must keep answering (the panic hide, the hot keys): the worst
// lateness is the figure.
#include "HostileHttpServer.h"
#include "HttpCall.h"
#include "NetworkSession.h"
#include "WebFetchPolicy.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

QCoro::Task<void> fetchInto(QUrl url, HttpFetchLimits limits, std::optional<HttpResponse> &result)
{
    result = co_await HttpCall::fetch(NetworkSession::shared(), QNetworkRequest(url), limits);
}

void Prep_HostileBodyTimerLateness(benchmark::State &state)
{
    const auto body = state.range(0) == 0 ? HostileHttpServer::Body::gzipBomb : HostileHttpServer::Body::endlessChunks;
    state.SetLabel(body == HostileHttpServer::Body::gzipBomb ? "gzip bomb" : "endless chunked body");
    HostileHttpServer server(body);
    WebFetchPolicy policy;
    policy.allowLoopbackHttp = true;
    const HttpFetchLimits limits = policy.documentLimits();
    double worst = 0;
    for (auto _ : state) {
        std::optional<HttpResponse> result;
        QElapsedTimer clock;
        qint64 last = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, (now - last) / 1e6 - 10.0);
            last = now;
        });
        clock.start();
        tick.start();
        auto fetching = fetchInto(server.url(), limits, result);
        while (!result)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        tick.stop();
        if (result->transportError != HttpCall::tooLargeDescription(limits.maxBodyBytes))
            state.SkipWithError("the body was not refused at its cap");
    }
    state.counters["worst_lateness_ms"] = worst;
}

} // namespace

BENCHMARK(Prep_HostileBodyTimerLateness)
    ->Name("Prep/HostileBodyTimerLateness")
    ->ArgName("body")
    ->DenseRange(0, 1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
