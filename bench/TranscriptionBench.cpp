// The transcription side's own costs: streaming audio per channel (reading the
// buffers, the bleed gate, 16-bit conversion, base64, message framing and the
// write to a real WebSocket), draining a backlog after a reconnect, and the
// hand-over from a completed segment to the proactive request. The audio
// arrives as capture delivers it, in 100 ms blocks announced to the main
// thread; the realtime service is a local server on a thread of its own.
#include "AudioArrivalNotifier.h"
#include "AudioProcessor.h"
#include "LocalRealtimeSink.h"
#include "RealtimeEndpoint.h"
#include "RealtimeTranscriptionService.h"
#include "TranscriptionManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cmath>
#include <ctime>
#include <vector>

namespace {

// Drops every message: only for the proactive hand-over, where no audio flows.
class NullSession : public RealtimeTranscribing
{
public:
    RealtimeConnectionState connectionState() const override { return RealtimeConnectionState::connected(); }
    QCoro::Task<void> connect() override { co_return; }
    void disconnect() override {}
    QCoro::Task<void> sendAudio(std::vector<float>, int) override { co_return; }
    void setOnTranscription(TranscriptionCallback callback) override { onTranscription = std::move(callback); }
    void setOnStateChange(StateCallback) override {}

    TranscriptionCallback onTranscription;
};

// The real client, counting the appends it has written to its socket.
class CountingSession : public RealtimeTranscribing
{
public:
    explicit CountingSession(const QUrl &base)
        : m_client(QString(), [] () -> QCoro::Task<QString> { co_return QStringLiteral("ek_bench"); },
                   RealtimeEndpoint::forBase(base), RealtimeTranscriptionService::Timings{})
    {
    }
    RealtimeConnectionState connectionState() const override { return m_client.connectionState(); }
    QCoro::Task<void> connect() override { return m_client.connect(); }
    void disconnect() override { m_client.disconnect(); }
    QCoro::Task<void> sendAudio(std::vector<float> samples, int rate) override
    {
        co_await m_client.sendAudio(std::move(samples), rate);
        ++sent;
    }
    void setOnTranscription(TranscriptionCallback callback) override { m_client.setOnTranscription(std::move(callback)); }
    void setOnStateChange(StateCallback callback) override { m_client.setOnStateChange(std::move(callback)); }

    long sent = 0;

private:
    RealtimeTranscriptionService m_client;
};

// The processor's buffers, with each block announced as capture announces it.
class AnnouncedBuffers : public AudioBufferProvider
{
public:
    ChannelBuffers getChannelBuffers() const override { return processor.getChannelBuffers(); }
    void readChannels(std::int64_t micFrom, std::int64_t sysFrom, std::int64_t maxSamples,
                      ChannelReads &out) const override
    {
        processor.readChannels(micFrom, sysFrom, maxSamples, out);
    }
    AudioArrivalNotifier *arrivalNotifier() const override { return notifier.get(); }

    AudioProcessor processor;
    std::unique_ptr<AudioArrivalNotifier> notifier = std::make_unique<AudioArrivalNotifier>();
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
        audio.processor.setActive(true);
        manager.setRouteProbe([] { return true; });
        manager.useRealtimeServices(mic, nullptr);
        manager.startTranscribing(&audio);
        ready = runUntil([this] { return mic->connectionState().isConnected(); });
    }
    ~Streaming() { manager.stopTranscribing(); }

    // Appends `count` samples per channel as one block and announces it, as
    // the capture threads do.
    void feed(std::int64_t count)
    {
        if (std::int64_t(micSamples.size()) != count) {
            micSamples = speech(count, 0.2f);
            sysSamples = speech(count, 0.3f);
        }
        audio.processor.append(AudioChannel::System, position, sysSamples);
        audio.notifier->notify(AudioChannel::System);
        audio.processor.append(AudioChannel::Microphone, position, micSamples);
        audio.notifier->notify(AudioChannel::Microphone);
        position += count;
    }

    // Untimed: every append written so far has reached the server.
    bool delivered()
    {
        QDeadlineTimer deadline(10000);
        while (sink.appendsReceived() < mic->sent) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents();
            QThread::yieldCurrentThread();
        }
        return true;
    }

    LocalRealtimeSink sink;
    AnnouncedBuffers audio;
    std::shared_ptr<CountingSession> mic = std::make_shared<CountingSession>(sink.baseUrl());
    TranscriptionManager manager;
    std::int64_t position = 0;
    bool ready = false;
    std::vector<float> micSamples;
    std::vector<float> sysSamples;
};

// The microphone channel's loop (the one with the bleed gate) per second of
// audio arriving in ten 100 ms blocks, each woken, gated, encoded and written
// to the socket. Goal: under 0.2% of real time, 2 ms of one core per second.
void loopPerSecondOfAudio(benchmark::State &state)
{
    Streaming streaming;
    if (!streaming.ready) {
        state.SkipWithError("the session did not connect");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        for (int block = 0; block < 10; ++block) {
            // Appending is the capture threads' work; from the announcement on
            // it is the loop's.
            const long target = streaming.mic->sent + 1;
            streaming.feed(2400);
            const double before = threadCpuSeconds();
            if (!runUntil([&] { return streaming.mic->sent >= target; }))
                state.SkipWithError("the loop did not send the audio");
            cpu += threadCpuSeconds() - before;
        }
        state.PauseTiming();
        if (!streaming.delivered())
            state.SkipWithError("the server did not receive the audio");
        state.ResumeTiming();
    }
    state.counters["cpu_ms_per_audio_second"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
    state.counters["percent_of_realtime"] = benchmark::Counter(cpu * 100.0 / double(state.iterations()));
}

// 40 s of audio waiting after a reconnect, sent chunk after chunk over the
// socket. Goal: under 20 ms of one core.
void drainFortySecondBacklog(benchmark::State &state)
{
    Streaming streaming;
    if (!streaming.ready) {
        state.SkipWithError("the session did not connect");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const long target = streaming.mic->sent + 400;
        streaming.feed(40 * 24000);
        state.ResumeTiming();
        const double before = threadCpuSeconds();
        if (!runUntil([&] { return streaming.mic->sent >= target; }))
            state.SkipWithError("the loop did not drain the backlog");
        cpu += threadCpuSeconds() - before;
        state.PauseTiming();
        if (!streaming.delivered())
            state.SkipWithError("the server did not receive the backlog");
        state.ResumeTiming();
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
