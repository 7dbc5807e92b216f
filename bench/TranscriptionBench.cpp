// The transcription side's own costs: streaming audio per channel (reading the
// buffers, the bleed gate, 16-bit conversion, base64, message framing),
// draining a backlog after a reconnect, and the hand-over from a completed
// segment to the proactive request. The socket itself is left out: a null
// session builds each append message and drops it.
#include "AudioProcessor.h"
#include "RealtimeTranscriptionService.h"
#include "TranscriptionManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cmath>
#include <ctime>
#include <vector>

namespace {

class NullSession : public RealtimeTranscribing
{
public:
    RealtimeConnectionState connectionState() const override { return RealtimeConnectionState::connected(); }
    QCoro::Task<void> connect() override { co_return; }
    void disconnect() override {}
    QCoro::Task<void> sendAudio(std::vector<float> samples, int) override
    {
        auto message = RealtimeTranscriptionService::makeAppendMessage(samples);
        benchmark::DoNotOptimize(message.data());
        ++sent;
        co_return;
    }
    void setOnTranscription(TranscriptionCallback callback) override { onTranscription = std::move(callback); }
    void setOnStateChange(StateCallback) override {}

    long sent = 0;
    TranscriptionCallback onTranscription;
};

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Runs the event loop until the condition holds (the loop's waits are idle time).
bool runUntil(const std::function<bool()> &done)
{
    // Blocks in the event loop between events: waiting costs no CPU.
    QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

std::vector<float> speech(std::int64_t count, float amplitude)
{
    std::vector<float> samples(std::size_t(count), 0.0f);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * std::sin(float(i) * 0.031f);
    return samples;
}

struct Streaming {
    Streaming()
    {
        processor.setActive(true);
        manager.setRouteProbe([] { return true; });
        manager.useRealtimeServices(mic, nullptr);
        manager.startTranscribing(&processor);
    }
    ~Streaming() { manager.stopTranscribing(); }

    void feed(std::int64_t count)
    {
        const auto micSamples = speech(count, 0.2f);
        const auto sysSamples = speech(count, 0.3f);
        processor.append(AudioChannel::Microphone, position, micSamples);
        processor.append(AudioChannel::System, position, sysSamples);
        position += count;
    }

    AudioProcessor processor;
    std::shared_ptr<NullSession> mic = std::make_shared<NullSession>();
    TranscriptionManager manager;
    std::int64_t position = 0;
};

// The microphone channel's loop (the one with the bleed gate) per second of
// audio. Goal: under 0.2% of real time, 2 ms of one core per second.
void loopPerSecondOfAudio(benchmark::State &state)
{
    Streaming streaming;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        streaming.feed(24000);
        const long target = streaming.mic->sent + 10;
        state.ResumeTiming();
        const double before = threadCpuSeconds();
        if (!runUntil([&] { return streaming.mic->sent >= target; }))
            state.SkipWithError("the loop did not send the audio");
        cpu += threadCpuSeconds() - before;
    }
    state.counters["cpu_ms_per_audio_second"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
    state.counters["percent_of_realtime"] = benchmark::Counter(cpu * 100.0 / double(state.iterations()));
}

// 40 s of audio waiting after a reconnect, sent chunk after chunk.
// Goal: under 20 ms of one core.
void drainFortySecondBacklog(benchmark::State &state)
{
    Streaming streaming;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        streaming.feed(40 * 24000);
        const long target = streaming.mic->sent + 400;
        state.ResumeTiming();
        const double before = threadCpuSeconds();
        if (!runUntil([&] { return streaming.mic->sent >= target; }))
            state.SkipWithError("the loop did not drain the backlog");
        cpu += threadCpuSeconds() - before;
    }
    state.counters["cpu_ms_per_drain"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
}

// From a completed segment with a question from the other side to the
// proactive request leaving, with the 0.4 s delay set to zero. Goal: under 5 ms.
void triggerToProactiveRequest(benchmark::State &state)
{
    AudioProcessor processor;
    auto mic = std::make_shared<NullSession>();
    auto system = std::make_shared<NullSession>();
    TranscriptionManager manager;
    manager.setRouteProbe([] { return true; });
    manager.setProactiveDelay(std::chrono::milliseconds(0));
    long requests = 0;
    manager.setProactiveAdviceHandler([&requests](QString transcript, QString) -> QCoro::Task<void> {
        benchmark::DoNotOptimize(transcript.size());
        ++requests;
        co_return;
    });
    manager.useRealtimeServices(mic, system);
    manager.startTranscribing(&processor);
    for (int i = 0; i < 200; ++i)
        system->onTranscription(QStringLiteral("Earlier line %1.").arg(i), QStringLiteral("Speaker"));
    runUntil([&] { return manager.transcriptLines().size() == 200; });
    for (auto _ : state) {
        const long target = requests + 1;
        system->onTranscription(QStringLiteral("How would you scale the team?"), QStringLiteral("Speaker"));
        if (!runUntil([&] { return requests >= target; }))
            state.SkipWithError("no proactive request");
    }
    manager.stopTranscribing();
}

} // namespace

BENCHMARK(loopPerSecondOfAudio)->Name("Transcription/LoopPerChannelPerAudioSecond")->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(drainFortySecondBacklog)->Name("Transcription/DrainFortySecondBacklog")->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(triggerToProactiveRequest)->Name("Transcription/TriggerToProactiveRequest")->UseRealTime()->Unit(benchmark::kMicrosecond);
