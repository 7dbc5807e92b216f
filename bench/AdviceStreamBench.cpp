// The road of one advice token inside the app: one server-sent-event line is
// parsed, handed through the stream to the orchestrator's consumer, through
// the batcher, into the application state. And one whole answer of 1,400
// tokens streamed the same way.
#include "AdvisoryManager.h"
#include "AdvisoryService.h"
#include "AppModel.h"
#include "ChatCompletionChunk.h"
#include "CoachingPreset.h"
#include "KeychainManager.h"
#include "ScriptedSecretBackend.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace {

// The benchmark's state lives in a throwaway home, never in the user's.
void useScratchHome()
{
    static QTemporaryDir home;
    static bool done = false;
    if (done)
        return;
    done = true;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    KeychainManager::setBackend(std::make_shared<ScriptedSecretBackend>());
}

// Fires every tick at once, so every line reaches the state (the worst case).
class ImmediateScheduler : public StreamBatcher::Scheduler
{
public:
    std::shared_ptr<void> after(std::chrono::milliseconds, std::function<void()> tick) override
    {
        m_due.push_back(std::move(tick));
        return std::make_shared<bool>(true);
    }
    void fire()
    {
        auto due = std::move(m_due);
        m_due.clear();
        for (auto &tick : due)
            tick();
    }

private:
    std::vector<std::function<void()>> m_due;
};

class ManualService : public AdvisoryService
{
public:
    QCoro::Task<QString> generateAdvisory(AdvisoryContext) override { co_return QString(); }
    std::shared_ptr<AdvisoryStream> generateAdvisoryStream(const AdvisoryContext &) override
    {
        stream = AdvisoryStream::create();
        return stream;
    }
    QCoro::Task<QString> analyzeJD(QString) override { co_return QString(); }
    QCoro::Task<JDAnalysis> analyzeJDStructured(QString) override { co_return JDAnalysis(); }
    std::shared_ptr<AdvisoryStream> stream;
};

QByteArray eventLine(const char *token)
{
    const nlohmann::json chunk = {
        {"id", "chatcmpl-1"},
        {"object", "chat.completion.chunk"},
        {"choices", nlohmann::json::array({{{"index", 0}, {"delta", {{"content", token}}}, {"finish_reason", nullptr}}})},
    };
    return "data: " + QByteArray::fromStdString(chunk.dump()) + "\n";
}

QCoro::Task<void> answer(AdvisoryManager *manager, AdvisoryContext context, bool *done)
{
    co_await manager->generateStreaming(std::move(context), AdvisoryManager::StreamTarget::advisory);
    *done = true;
}

AdvisoryContext questionContext()
{
    return AdvisoryContext(QStringLiteral("[00:01] [Participant] How would you handle a breach?"), std::nullopt,
                           DepthLevel::executive, AdvisoryMode::whatShouldISay, CoachingPreset::general());
}

void BM_StreamLineToState(benchmark::State &state)
{
    useScratchHome();
    AppModel model;
    auto service = std::make_shared<ManualService>();
    auto scheduler = std::make_shared<ImmediateScheduler>();
    AdvisoryManager manager;
    manager.setModel(&model);
    manager.setAdvisoryService(service);
    manager.setBatchScheduler(scheduler);
    bool done = false;
    auto running = answer(&manager, questionContext(), &done);
    const QByteArray line = eventLine(" word");
    int sinceReset = 0;
    for (auto _ : state) {
        const auto event = ChatCompletionChunk::readEventLine(line);
        service->stream->yield(event.text);
        scheduler->fire();
        if (++sinceReset == 2000) {
            // Keep the answer at a realistic length.
            state.PauseTiming();
            model.setAdvisoryText(QString());
            sinceReset = 0;
            state.ResumeTiming();
        }
    }
    if (model.advisoryText().isEmpty() && sinceReset > 0)
        state.SkipWithError("the state never changed");
    manager.cancelGeneration();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_StreamLineToState)->Name("Advice/StreamLineToState");

void BM_WholeAnswer1400Tokens(benchmark::State &state)
{
    useScratchHome();
    AppModel model;
    auto service = std::make_shared<ManualService>();
    AdvisoryManager manager;
    manager.setModel(&model);
    manager.setAdvisoryService(service);
    QList<QByteArray> lines;
    for (int i = 0; i < 1400; ++i)
        lines.append(eventLine(i % 7 == 0 ? " the" : " risk"));
    for (auto _ : state) {
        bool done = false;
        auto running = answer(&manager, questionContext(), &done);
        for (const QByteArray &line : lines) {
            const auto event = ChatCompletionChunk::readEventLine(line);
            if (event.kind == ChatCompletionChunk::EventLine::Kind::text)
                service->stream->yield(event.text);
        }
        service->stream->finish();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        benchmark::DoNotOptimize(model.advisoryText().size());
    }
}
BENCHMARK(BM_WholeAnswer1400Tokens)->Name("Advice/WholeAnswer1400Tokens")->Unit(benchmark::kMicrosecond);

} // namespace
