// Capture while the audio server goes away and comes back, starts late or
// hangs, and while devices come and go on a PipeWire desktop (pipewire-pulse
// with WirePlumber). Each test runs a private server of its own.
#include "AudioCaptureManager.h"
#include "AudioCaptureTexts.h"
#include "AudioOutputRoute.h"
#include "ForwardingAudioBackend.h"
#include "MainLoopWatch.h"
#include "PulseAudioBackend.h"
#include "TestAudioServer.h"
#include "TestEnvironment.h"
#include "TestPipeWireSession.h"
#include "ToneAnalysis.h"
#include "UserDefaults.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

std::size_t loudCount(const std::vector<float> &samples)
{
    return static_cast<std::size_t>(
        std::count_if(samples.begin(), samples.end(), [](float s) { return std::abs(s) > 0.05f; }));
}

// The strongest frequency of the last 0.4 s of a channel; 0 before there is that much.
double recentFrequency(const std::vector<float> &samples)
{
    const std::size_t tail = 9600;
    if (samples.size() < tail)
        return 0;
    return ToneAnalysis::dominantFrequency({samples.data() + samples.size() - tail, tail}, 24000);
}

// Speakers (the default output, "speakers") and a microphone (the default
// input, "mic"), as devices of the PipeWire session itself.
std::unique_ptr<TestPipeWireSession> pipeWireWithSpeakersAndMicrophone()
{
    auto session = std::make_unique<TestPipeWireSession>();
    if (!session->start() || !session->addDevice("speakers", "Speakers", "Audio/Sink")
        || !session->addDevice("mic", "Microphone", "Audio/Source/Virtual")
        || !session->pactl({"set-default-sink", "speakers"}) || !session->pactl({"set-default-source", "mic"}))
        return nullptr;
    return session;
}

// A capture start that runs on while the test goes on, and what came of it.
struct PendingStart
{
    explicit PendingStart(AudioCaptureManager &manager)
        : task(run(manager))
    {
    }

    std::optional<AudioCaptureManager::CaptureStartOutcome> outcome;
    std::optional<std::string> failure;
    bool finished = false;
    QCoro::Task<void> task;

private:
    QCoro::Task<void> run(AudioCaptureManager &manager)
    {
        try {
            outcome = co_await manager.startCapture();
        } catch (const std::exception &error) {
            failure = error.what();
        }
        finished = true;
    }
};

// A start asked of a hung server is still waiting 1.5 s later, and the main
// loop (the loop watched from before the start) turned all along.
void expectTheStartWaitsWithTheLoopFree(const PendingStart &start, const MainLoopWatch &loop)
{
    ASSERT_TRUE(waitUntil([&] { return start.finished || loop.elapsed() >= 1500; }, 10s));
    EXPECT_FALSE(start.finished) << "the start did not wait for the hung server";
    EXPECT_LT(loop.longestGap(), 1000) << "the main loop waited for the server";
}

std::shared_ptr<PulseAudioBackend> pulseBackend(const TestAudioServer &server)
{
    auto backend = std::make_shared<PulseAudioBackend>(server.serverString());
    backend->setOperationTimeout(2s);
    return backend;
}

struct Capture
{
    explicit Capture(const TestAudioServer &server)
        : backend(pulseBackend(server))
    {
    }
    explicit Capture(std::shared_ptr<AudioBackend> server)
        : backend(std::move(server))
    {
    }
    ~Capture()
    {
        if (manager.isCapturing())
            runTask(manager.stopCapture());
    }

    UserDefaults defaults{TestEnvironment::tempRoot() + "/server-changes-defaults.ini"};
    std::shared_ptr<AudioBackend> backend;
    AudioCaptureManager manager{backend, &defaults};
};

struct RestartCase
{
    const char *name;
    std::function<std::unique_ptr<TestAudioServer>()> startServer;
    // Brings the server back after kill(), with the same devices.
    std::function<bool(TestAudioServer &)> bringBack;
};

void PrintTo(const RestartCase &restart, std::ostream *out)
{
    *out << restart.name;
}

class ServerRestart : public ::testing::TestWithParam<RestartCase>
{
};

} // namespace

// The server crashes in the middle of a call and comes back: capture goes on
// in the same run, with what it heard before still in its buffers and the
// clock of both channels running on, as through a change of device.
TEST_P(ServerRestart, CaptureResumesInPlaceWhenTheServerComesBack)
{
    std::unique_ptr<TestAudioServer> server = GetParam().startServer();
    ASSERT_TRUE(server);
    Capture capture(*server);
    AudioCaptureManager &manager = capture.manager;
    ASSERT_EQ(runTask(manager.startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    QSignalSpy capturing(&manager, &AudioCaptureManager::isCapturingChanged);
    server->playTone("speakers", 1000, 0.5, 0.6);
    ASSERT_TRUE(waitUntil([&] { return loudCount(manager.getChannelBuffers().sys) > 7200; }));
    const ChannelBuffers before = manager.getChannelBuffers();

    server->kill();
    ASSERT_TRUE(waitUntil([&] { return manager.captureError() == AudioCaptureTexts::serverConnectionLost(); }));
    EXPECT_TRUE(manager.isCapturing()) << "the call goes on";
    EXPECT_GE(loudCount(manager.getChannelBuffers().sys), loudCount(before.sys)) << "what was heard stays";

    ASSERT_TRUE(GetParam().bringBack(*server));
    ASSERT_TRUE(waitUntil(
        [&] {
            return !manager.captureError()
                && server->recordingSources() == QStringList({QStringLiteral("mic"), QStringLiteral("speakers.monitor")});
        },
        15s));
    server->playTone("speakers", 700, 0.5, 1.0);
    ASSERT_TRUE(waitUntil([&] { return recentFrequency(manager.getChannelBuffers().sys) == 700; }));

    const ChannelBuffers after = manager.getChannelBuffers();
    EXPECT_EQ(after.sysStart, before.sysStart) << "one run: the indices never restarted";
    EXPECT_EQ(after.micStart, before.micStart);
    EXPECT_GT(after.mic.size(), before.mic.size()) << "the microphone came back too";
    const auto first = std::find_if(after.sys.begin(), after.sys.end(), [](float s) { return std::abs(s) > 0.05f; });
    ASSERT_NE(first, after.sys.end());
    const std::size_t toneStart = static_cast<std::size_t>(first - after.sys.begin()) + 2400;
    ASSERT_LT(toneStart + 4800, after.sys.size());
    EXPECT_GT(ToneAnalysis::powerAt({after.sys.data() + toneStart, 4800}, 1000, 24000), 0.01)
        << "the tone from before the restart is where it was";
    EXPECT_TRUE(manager.isCapturing());
    EXPECT_EQ(capturing.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ServerRestart,
    ::testing::Values(
        RestartCase{"PulseAudioKilled",
                    [] {
                        auto server = std::make_unique<TestAudioServer>();
                        return server->start() ? std::move(server) : nullptr;
                    },
                    [](TestAudioServer &server) { return server.start(); }},
        RestartCase{"PipeWirePulseKilled", [] { return std::unique_ptr<TestAudioServer>(pipeWireWithSpeakersAndMicrophone()); },
                    [](TestAudioServer &server) { return static_cast<TestPipeWireSession &>(server).restartPulse(); }}),
    [](const ::testing::TestParamInfo<RestartCase> &info) { return std::string(info.param.name); });

// Stop Listening while the server is away ends the call as any stop does: the
// run is over, and the server's return does not start a new one.
TEST(AudioServerChanges, AStopWhileTheServerIsAwayEndsTheRun)
{
    TestAudioServer server;
    ASSERT_TRUE(server.start());
    Capture capture(server);
    AudioCaptureManager &manager = capture.manager;
    QSignalSpy connected(capture.backend.get(), &AudioBackend::connected);
    ASSERT_EQ(runTask(manager.startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    server.kill();
    ASSERT_TRUE(waitUntil([&] { return manager.captureError() == AudioCaptureTexts::serverConnectionLost(); }));

    runTask(manager.stopCapture());
    EXPECT_FALSE(manager.isCapturing());
    EXPECT_FALSE(manager.captureError()) << "nothing resumes any more";
    const ChannelBuffers buffers = manager.getChannelBuffers();
    EXPECT_TRUE(buffers.mic.empty() && buffers.sys.empty());

    const int connections = int(connected.size());
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(connected.size() > connections || connected.wait(10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager.isCapturing());
    EXPECT_TRUE(server.recordingSources().isEmpty());
}

// A server that hangs (stopped here) when capture starts holds no one up: the
// main loop, and with it the panic key, turns on while the connection waits
// for the server, and capture starts as soon as the server answers again.
TEST(AudioServerChanges, AStartWhileTheServerHangsLeavesTheMainLoopFreeAndRecordsOnceItAnswers)
{
    TestAudioServer server;
    ASSERT_TRUE(server.start());
    auto backend = std::make_shared<PulseAudioBackend>(server.serverString());
    backend->setOperationTimeout(8s); // longer than the hang below
    Capture capture(backend);
    server.pause();

    const MainLoopWatch loop;
    PendingStart start(capture.manager);
    ASSERT_NO_FATAL_FAILURE(expectTheStartWaitsWithTheLoopFree(start, loop));
    EXPECT_FALSE(backend->isConnected());

    server.resume();
    ASSERT_TRUE(waitUntil([&] { return start.finished; }, 10s));
    EXPECT_FALSE(start.failure) << *start.failure;
    EXPECT_EQ(start.outcome, AudioCaptureManager::CaptureStartOutcome::Started);
    EXPECT_TRUE(capture.manager.isCapturing());
    EXPECT_TRUE(waitUntil([&] { return server.recordingSources().contains(QStringLiteral("mic")); }));
}

// Once connected, a server that hangs holds up no call either: the devices
// are answered from what the server last told, and a recording is opened or
// moved without waiting for the answer, which arrives once the server does.
TEST(AudioServerChanges, ACallToAConnectedServerThatHangsAnswersAtOnceAndItsOutcomeArrivesLater)
{
    TestAudioServer server;
    ASSERT_TRUE(server.start());
    auto backend = std::make_shared<PulseAudioBackend>(server.serverString());
    backend->setOperationTimeout(8s); // longer than the hang below
    ASSERT_TRUE(waitUntil([&] { return backend->ensureConnected(); }, 10s));
    std::unique_ptr<AudioRecordStream> running = backend->openRecordStream("mic", "running", {});
    ASSERT_TRUE(running);
    ASSERT_TRUE(waitUntil([&] { return !running->isOpening(); }, 10s));
    ASSERT_FALSE(running->openError()) << running->openError().message.toStdString();
    QSignalSpy moved(running.get(), &AudioRecordStream::moved);

    server.pause();
    QElapsedTimer calls;
    calls.start();
    const QList<AudioSourceDescription> sources = backend->sources();
    const std::optional<AudioSinkDescription> sink = backend->defaultSink();
    const QString defaultSource = backend->defaultSourceName();
    AudioBackendError error;
    std::unique_ptr<AudioRecordStream> opened = backend->openRecordStream("speakers.monitor", "opened", {}, &error);
    const bool moveAsked = running->moveToSource("speakers.monitor", &error);
    EXPECT_LT(calls.elapsed(), 1000) << "the calls waited for the hung server";

    EXPECT_TRUE(std::any_of(sources.cbegin(), sources.cend(), [](const AudioSourceDescription &source) {
        return source.name == QLatin1String("mic") && !source.isMonitor;
    }));
    ASSERT_TRUE(sink);
    EXPECT_EQ(sink->monitorSourceName, QStringLiteral("speakers.monitor"));
    EXPECT_EQ(defaultSource, QStringLiteral("mic"));
    ASSERT_TRUE(opened) << error.message.toStdString();
    EXPECT_TRUE(opened->isOpening());
    EXPECT_TRUE(moveAsked) << error.message.toStdString();

    server.resume();
    ASSERT_TRUE(waitUntil([&] { return !opened->isOpening(); }, 10s));
    EXPECT_FALSE(opened->openError()) << opened->openError().message.toStdString();
    EXPECT_EQ(opened->sourceName(), QStringLiteral("speakers.monitor"));
    ASSERT_TRUE(waitUntil([&] { return !moved.isEmpty(); }, 10s));
    EXPECT_EQ(running->sourceName(), QStringLiteral("speakers.monitor"));
}

// A start while the connected server hangs leaves the main loop free, and the
// panic hide that comes meanwhile calls it off: nothing records when the
// server answers again, and no failure is told.
TEST(AudioServerChanges, AStopWhileAStartWaitsForAHungServerCallsTheStartOff)
{
    TestAudioServer server;
    ASSERT_TRUE(server.start());
    auto backend = std::make_shared<PulseAudioBackend>(server.serverString());
    backend->setOperationTimeout(8s);
    ASSERT_TRUE(waitUntil([&] { return backend->ensureConnected(); }, 10s));
    Capture capture(backend);
    server.pause();

    const MainLoopWatch loop;
    PendingStart start(capture.manager);
    ASSERT_NO_FATAL_FAILURE(expectTheStartWaitsWithTheLoopFree(start, loop));

    runTask(capture.manager.stopCapture());
    ASSERT_TRUE(waitUntil([&] { return start.finished; }, 5s)) << "the stop did not end the start";
    EXPECT_FALSE(start.failure) << *start.failure;
    EXPECT_EQ(start.outcome, AudioCaptureManager::CaptureStartOutcome::CalledOff);
    EXPECT_FALSE(capture.manager.isCapturing());
    EXPECT_FALSE(capture.manager.captureError());

    server.resume();
    // The recordings asked for before the stop are dropped once the server has made them.
    EXPECT_TRUE(waitUntil([&] { return server.pactl({"info"}) && server.recordingSources().isEmpty(); }, 10s))
        << server.recordingSources().join(' ').toStdString();
    EXPECT_TRUE(backend->isConnected());
    EXPECT_FALSE(capture.manager.isCapturing());
}

// The app quits while a start waits for a hung server, before it was reached
// or while its recordings open: the start ends as the capture manager goes,
// called off, so nothing of it is left waiting for ever.
TEST(AudioServerChanges, AStartStillWaitingWhenTheManagerGoesEndsCalledOff)
{
    for (const bool connectedFirst : {false, true}) {
        SCOPED_TRACE(connectedFirst ? "the recordings were opening" : "the server was being reached");
        TestAudioServer server;
        ASSERT_TRUE(server.start());
        auto backend = std::make_shared<PulseAudioBackend>(server.serverString());
        backend->setOperationTimeout(8s); // longer than the test
        if (connectedFirst) {
            ASSERT_TRUE(waitUntil([&] { return backend->ensureConnected(); }, 10s));
        }
        UserDefaults defaults{TestEnvironment::tempRoot() + "/server-changes-defaults.ini"};
        auto manager = std::make_unique<AudioCaptureManager>(backend, &defaults);
        server.pause();

        PendingStart start(*manager);
        ASSERT_FALSE(start.finished) << "the start did not wait for the hung server";
        manager.reset();
        EXPECT_TRUE(waitUntil([&] { return start.finished; }, 5s)) << "the start was left waiting";
        EXPECT_FALSE(start.failure) << *start.failure;
        EXPECT_EQ(start.outcome, AudioCaptureManager::CaptureStartOutcome::CalledOff);
        server.resume();
    }
}

// An app started before the audio server (a desktop still starting, a
// restarted PipeWire) is told plainly that none runs, and connects by itself
// as soon as one answers.
TEST(AudioServerChanges, ABackendStartedBeforeTheServerConnectsWhenItArrives)
{
    TestAudioServer late; // not started yet
    PulseAudioBackend backend(late.serverString());
    QSignalSpy connected(&backend, &AudioBackend::connected);
    AudioBackendError error;
    EXPECT_FALSE(backend.ensureConnected(&error));
    EXPECT_EQ(error.kind, AudioBackendError::Kind::ServerUnavailable);
    EXPECT_EQ(error.message.toStdString(), "No audio server is running");

    ASSERT_TRUE(late.start());
    ASSERT_TRUE(waitUntil([&] { return connected.size() == 1; }));
    EXPECT_TRUE(backend.isConnected());
    EXPECT_TRUE(backend.defaultSink().has_value());
}

// A server that takes connections but does not answer (one still starting, or
// hung) is tried again off the main thread: the app's main loop, and with it
// the panic key and the overlay, never waits for it.
TEST(AudioServerChanges, AServerThatDoesNotAnswerIsRetriedWithoutStallingTheMainLoop)
{
    TestAudioServer address; // only its socket's path is used
    const QString path = address.serverString().mid(int(qstrlen("unix:")));
    QLocalServer hung;
    ASSERT_TRUE(hung.listen(path));
    QList<QLocalSocket *> held; // taken and never answered
    QObject::connect(&hung, &QLocalServer::newConnection, &hung, [&] {
        while (QLocalSocket *socket = hung.nextPendingConnection())
            held.append(socket);
    });

    auto backend = std::make_shared<PulseAudioBackend>(address.serverString());
    backend->setOperationTimeout(1500ms);
    // The output route reads the server at once and follows it from then on.
    AudioOutputRoute route(backend);
    ASSERT_TRUE(waitUntil([&] { return held.size() >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return !backend->ensureConnected(); }, 5s));

    const MainLoopWatch loop;
    ASSERT_TRUE(waitUntil([&] { return held.size() >= 3; }, 20s)) << held.size() << " tries";
    EXPECT_LT(loop.longestGap(), 1000) << "the main loop waited for the server";
    EXPECT_FALSE(backend->isConnected());
    EXPECT_TRUE(route.routeIsSpeakers());
}

namespace {

class PipeWireDevices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session = std::make_unique<TestPipeWireSession>();
        ASSERT_TRUE(session->start());
    }

    std::unique_ptr<TestPipeWireSession> session;
};

} // namespace

// On PipeWire, unplugging the USB microphone in use moves its recording onto
// the next microphone by itself (WirePlumber does it), and the server tells of
// it three ways at once: the device went, the default input changed, the
// recording moved. Capture follows the move instead of reopening the
// microphone for each piece of news.
TEST_F(PipeWireDevices, UnpluggingTheMicrophoneInUseReopensItAtMostOnce)
{
    ASSERT_TRUE(session->addDevice("speakers", "Speakers", "Audio/Sink"));
    ASSERT_TRUE(session->addDevice("internal_mic", "Internal Microphone", "Audio/Source/Virtual"));
    ASSERT_TRUE(session->addDevice("usb_mic", "USB Microphone", "Audio/Source/Virtual"));
    ASSERT_TRUE(session->pactl({"set-default-sink", "speakers"}));
    ASSERT_TRUE(session->pactl({"set-default-source", "usb_mic"}));
    auto pulse = pulseBackend(*session);
    auto counting = std::make_shared<ForwardingAudioBackend>(pulse);
    Capture capture(counting);
    AudioCaptureManager &manager = capture.manager;
    ASSERT_EQ(runTask(manager.startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    ASSERT_EQ(session->recordingSources(), QStringList({"speakers.monitor", "usb_mic"}));
    ASSERT_EQ(counting->streamsOpened("Microphone"), 1);

    ASSERT_TRUE(session->removeDevice("usb_mic"));
    ASSERT_TRUE(waitUntil([&] {
        return session->recordingSources() == QStringList({"internal_mic", "speakers.monitor"})
            && pulse->defaultSourceName() == QStringLiteral("internal_mic");
    }));
    // Take in all the server said so far: a round trip puts it in the queue,
    // and a recording's news takes two hops to reach capture.
    pulse->sources();
    for (int hop = 0; hop < 3; ++hop)
        QCoreApplication::sendPostedEvents();
    const std::size_t heard = manager.getChannelBuffers().mic.size();
    ASSERT_TRUE(waitUntil([&] { return manager.getChannelBuffers().mic.size() > heard + 4800; }));

    EXPECT_LE(counting->streamsOpened("Microphone"), 2) << "the microphone was reopened "
                                                        << counting->streamsOpened("Microphone") - 1 << " times";
    EXPECT_FALSE(manager.captureError()) << manager.captureErrorText().toStdString();
    EXPECT_EQ(session->recordingSources(), QStringList({"internal_mic", "speakers.monitor"}));
}

// On PipeWire the last output's removal leaves a "Dummy Output" (auto_null) in
// its place as the default. Its monitor hears nothing of any call: system
// audio says it has no output, as when no output is left at all, and comes
// back with the next real one.
TEST_F(PipeWireDevices, TheDummyOutputInPlaceOfTheLastOneCountsAsNoOutput)
{
    ASSERT_TRUE(session->addDevice("mic", "Microphone", "Audio/Source/Virtual"));
    ASSERT_TRUE(session->addDevice("speakers", "Speakers", "Audio/Sink"));
    ASSERT_TRUE(session->pactl({"set-default-sink", "speakers"}));
    ASSERT_TRUE(session->pactl({"set-default-source", "mic"}));
    Capture capture(*session);
    AudioCaptureManager &manager = capture.manager;
    ASSERT_EQ(runTask(manager.startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    ASSERT_EQ(session->recordingSources(), QStringList({"mic", "speakers.monitor"}));

    ASSERT_TRUE(session->removeDevice("speakers"));
    ASSERT_TRUE(waitUntil([&] { return session->pactl({"get-default-sink"}).value_or("").trimmed() == "auto_null"; }));
    const QString noOutput = AudioCaptureTexts::systemAudioFailedPrefix() + AudioCaptureTexts::noOutputDevice();
    EXPECT_TRUE(waitUntil([&] { return manager.captureError() == noOutput; })) << manager.captureErrorText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return session->recordingSources() == QStringList{"mic"}; }))
        << session->recordingSources().join(' ').toStdString();
    EXPECT_TRUE(manager.isCapturing());

    ASSERT_TRUE(session->addDevice("headphones", "Headphones", "Audio/Sink"));
    ASSERT_TRUE(session->pactl({"set-default-sink", "headphones"}));
    EXPECT_TRUE(waitUntil([&] { return !manager.captureError(); }));
    EXPECT_TRUE(waitUntil([&] { return session->recordingSources() == QStringList({"headphones.monitor", "mic"}); }));

    // A start with only the dummy output left says the same.
    runTask(manager.stopCapture());
    ASSERT_TRUE(session->removeDevice("headphones"));
    ASSERT_TRUE(waitUntil([&] { return session->pactl({"get-default-sink"}).value_or("").trimmed() == "auto_null"; }));
    ASSERT_EQ(runTask(manager.startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    EXPECT_EQ(manager.captureError(), noOutput);
    EXPECT_EQ(session->recordingSources(), QStringList{"mic"});
}
