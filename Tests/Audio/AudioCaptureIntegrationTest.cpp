// Capture against real PulseAudio servers: each test starts a private server with
// null sinks and plays real audio into it.
#include "AudioArrivalNotifier.h"
#include "AudioCaptureError.h"
#include "AudioCaptureManager.h"
#include "AudioCaptureTexts.h"
#include "AudioInputDevices.h"
#include "AudioOutputRoute.h"
#include "AudioServerError.h"
#include "ForwardingAudioBackend.h"
#include "PulseAudioBackend.h"
#include "TestAudioServer.h"
#include "TestEnvironment.h"
#include "ToneAnalysis.h"
#include "UserDefaults.h"

#include <QDeadlineTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

constexpr float kLoud = 0.05f;
using Clock = std::chrono::steady_clock;

std::size_t loudCount(const std::vector<float> &samples)
{
    return static_cast<std::size_t>(
        std::count_if(samples.begin(), samples.end(), [](float s) { return std::abs(s) > kLoud; }));
}

// A stretch of steady tone: from shortly after the first loud sample on.
std::span<const float> steadyTone(const std::vector<float> &samples, std::size_t length = 9600)
{
    const auto first = std::find_if(samples.begin(), samples.end(), [](float s) { return std::abs(s) > kLoud; });
    const auto start = static_cast<std::size_t>(first - samples.begin()) + 2400;
    if (start + length > samples.size())
        return {};
    return {samples.data() + start, length};
}

// The audio server as the app sees it, with a stop-watch on the capture
// thread: when each source's first block came in, and so the clock position of
// its first frame, before any hand-off or batching on the way to the main
// thread.
class FirstBlockClock : public ForwardingAudioBackend
{
public:
    using ForwardingAudioBackend::ForwardingAudioBackend;

    std::unique_ptr<AudioRecordStream> openRecordStream(const QString &sourceName, const QString &streamName,
                                                        AudioRecordStream::DataHandler handler,
                                                        AudioBackendError *error) override
    {
        auto &first = m_firstFrame[sourceName];
        if (!first)
            first = std::make_shared<std::atomic<Clock::rep>>(0);
        return ForwardingAudioBackend::openRecordStream(
            sourceName, streamName,
            [first, handler = std::move(handler)](const AudioChunk &chunk) {
                const auto length = std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(double(chunk.frames) / chunk.format.sampleRate));
                Clock::rep expected = 0;
                first->compare_exchange_strong(expected, (Clock::now() - length).time_since_epoch().count());
                handler(chunk);
            },
            error);
    }

    // When the first frame of the source's first block was captured.
    std::optional<Clock::time_point> firstFrame(const QString &sourceName) const
    {
        const auto found = m_firstFrame.find(sourceName);
        if (found == m_firstFrame.end() || found->second->load() == 0)
            return std::nullopt;
        return Clock::time_point(Clock::duration(found->second->load()));
    }

private:
    std::map<QString, std::shared_ptr<std::atomic<Clock::rep>>> m_firstFrame;
};

// The server as the app sees it, listing one more input than the server has:
// a device that shows in the list but that the server refuses to record
// (gone a moment ago, or broken), as "USB Headset".
class UnopenableInput : public ForwardingAudioBackend
{
public:
    using ForwardingAudioBackend::ForwardingAudioBackend;

    QList<AudioSourceDescription> sources(AudioBackendError *error) override
    {
        QList<AudioSourceDescription> list = ForwardingAudioBackend::sources(error);
        if (!list.isEmpty())
            list.append({4242, QStringLiteral("usb_headset"), QStringLiteral("USB Headset"), false});
        return list;
    }
};

class AudioCapture : public ::testing::Test
{
protected:
    void SetUp() override { startServer(TestAudioServer::standardModules()); }

    void startServer(const QStringList &modules)
    {
        manager.reset();
        server = std::make_unique<TestAudioServer>(modules);
        ASSERT_TRUE(server->start());
        backend = std::make_shared<PulseAudioBackend>(server->serverString());
        backend->setOperationTimeout(2s);
        manager = std::make_unique<AudioCaptureManager>(backend, &defaults);
    }

    void TearDown() override
    {
        if (manager && manager->isCapturing())
            runTask(manager->stopCapture());
        manager.reset();
    }

    // Waits until a channel holds `seconds` of loud audio.
    bool waitForLoud(bool mic, double seconds)
    {
        return waitUntil([&] {
            const ChannelBuffers buffers = manager->getChannelBuffers();
            return loudCount(mic ? buffers.mic : buffers.sys) > static_cast<std::size_t>(seconds * 24000);
        });
    }

    UserDefaults defaults{TestEnvironment::tempRoot() + "/capture-defaults.ini"};
    std::unique_ptr<TestAudioServer> server;
    std::shared_ptr<PulseAudioBackend> backend;
    std::unique_ptr<AudioCaptureManager> manager;
    void selectDevice(const QString &uid) { defaults.setValue("selectedInputDeviceUID", uid); }
};

} // namespace

TEST_F(AudioCapture, EachChannelReceivesItsOwnAudioAtTwentyFourKilohertz)
{
    ASSERT_EQ(runTask(manager->startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    EXPECT_TRUE(manager->isCapturing());
    EXPECT_FALSE(manager->captureError());
    EXPECT_EQ(server->recordingSources(), (QStringList{"mic", "speakers.monitor"}));

    // The loudest level each meter showed: the two tones need not overlap in
    // time, since each idle sink may hold its first block back differently.
    float loudestSystem = 0;
    float loudestMic = 0;
    QObject listening; // ends both hooks with the test's locals
    QObject::connect(manager.get(), &AudioCaptureManager::systemAudioLevelChanged, &listening,
                     [&](float level) { loudestSystem = std::max(loudestSystem, level); });
    QObject::connect(manager.get(), &AudioCaptureManager::micAudioLevelChanged, &listening,
                     [&](float level) { loudestMic = std::max(loudestMic, level); });
    server->playTone("speakers", 1000, 0.5, 1.5);
    server->playTone("mic_in", 440, 0.2, 1.5);
    ASSERT_TRUE(waitForLoud(false, 0.8));
    ASSERT_TRUE(waitForLoud(true, 0.8));

    const ChannelBuffers buffers = manager->getChannelBuffers();
    const auto system = steadyTone(buffers.sys);
    const auto mic = steadyTone(buffers.mic);
    ASSERT_FALSE(system.empty());
    ASSERT_FALSE(mic.empty());
    // Right frequency at 24 kHz, right level, and no crosstalk between channels.
    EXPECT_NEAR(ToneAnalysis::dominantFrequency(system, 24000), 1000, 10);
    EXPECT_NEAR(ToneAnalysis::rms(system), 0.5 / std::sqrt(2.0), 0.03);
    EXPECT_NEAR(ToneAnalysis::dominantFrequency(mic, 24000), 440, 10);
    EXPECT_NEAR(ToneAnalysis::rms(mic), 0.2 / std::sqrt(2.0), 0.02);
    EXPECT_LT(ToneAnalysis::powerAt(mic, 1000, 24000), 1e-4);
    EXPECT_LT(ToneAnalysis::powerAt(system, 440, 24000), 1e-4);

    // Both channels run on one clock. Here both are monitors of idle null sinks,
    // each of which may hold its first block back for up to 2 s (see
    // SystemAudioStartsAsSoonAsTheServerDeliversIt), so their starts differ by
    // at most that much.
    EXPECT_LT(std::abs(buffers.micStart - buffers.sysStart), 24000 * 5 / 2);
    EXPECT_TRUE(waitUntil([&] { return loudestSystem > 0.9f && loudestMic > 0.5f; }));
}

// System audio begins later than the microphone when capture starts: an idle
// output renders up to 2 s ahead, and the monitor of a freshly attached record
// stream hears nothing until the output's next render. That wait is the audio
// server's own: a bare record stream opened beside capture waits just as long,
// and the system channel's first block follows the bare stream's at once.
TEST_F(AudioCapture, SystemAudioStartsAsSoonAsTheServerDeliversIt)
{
    // A microphone that delivers at once, beside the speakers.
    startServer({"module-sine-source source_name=mic frequency=440", "module-null-sink sink_name=speakers"});
    ASSERT_TRUE(server->pactl({"set-default-sink", "speakers"}));
    ASSERT_TRUE(server->pactl({"set-default-source", "mic"}));
    auto clock = std::make_shared<FirstBlockClock>(backend);
    manager = std::make_unique<AudioCaptureManager>(clock, &defaults);

    std::atomic<Clock::rep> bareFirst{0};
    auto bareConnection = std::make_shared<PulseAudioBackend>(server->serverString());
    ASSERT_TRUE(waitUntil([&] { return bareConnection->ensureConnected(); }));
    std::optional<Clock::time_point> micFirst;
    std::optional<Clock::time_point> systemFirst;
    QObject listening; // ends the hook with the test's locals
    QObject::connect(manager->arrivalNotifier(), &AudioArrivalNotifier::arrived, &listening, [&](AudioChannel channel) {
        auto &first = channel == AudioChannel::Microphone ? micFirst : systemFirst;
        if (!first)
            first = Clock::now();
    });

    const Clock::time_point start = Clock::now();
    auto bare = bareConnection->openRecordStream("speakers.monitor", "bare", [&bareFirst](const AudioChunk &) {
        Clock::rep expected = 0;
        bareFirst.compare_exchange_strong(expected, Clock::now().time_since_epoch().count());
    });
    ASSERT_TRUE(bare);
    ASSERT_EQ(runTask(manager->startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    ASSERT_TRUE(waitUntil([&] { return micFirst && systemFirst && bareFirst.load() != 0; }));

    const auto seconds = [&](Clock::time_point t) { return std::chrono::duration<double>(t - start).count(); };
    const double bareAt = seconds(Clock::time_point(Clock::duration(bareFirst.load())));
    RecordProperty("microphone_first_block_s", std::to_string(seconds(*micFirst)));
    RecordProperty("system_first_block_s", std::to_string(seconds(*systemFirst)));
    RecordProperty("bare_monitor_stream_first_block_s", std::to_string(bareAt));
    // How soon the microphone itself starts is only recorded: on a loaded
    // machine that wait is the scheduler's, not the capture's.
    EXPECT_LT(seconds(*systemFirst) - bareAt, 0.25);
    // One clock for both channels: the system channel starts where its first
    // block was captured, so equal indices still mean the same moment. The
    // moments are taken where the blocks come in: the main thread hears of a
    // channel only once it holds a whole period, and this microphone may hand
    // over a sliver at once and the rest seconds later.
    const auto micCaptured = clock->firstFrame(QStringLiteral("mic"));
    const auto systemCaptured = clock->firstFrame(QStringLiteral("speakers.monitor"));
    ASSERT_TRUE(micCaptured && systemCaptured);
    const ChannelBuffers buffers = manager->getChannelBuffers();
    EXPECT_NEAR(double(buffers.sysStart - buffers.micStart) / 24000, seconds(*systemCaptured) - seconds(*micCaptured), 0.3);
}

TEST_F(AudioCapture, SpeechIntoTheMicrophoneArrivesInTheMicChannelOnly)
{
    // Speech at 22,050 Hz mono 16-bit, made now: the server converts it on the way.
    const QString wav = TestEnvironment::tempRoot() + "/speech.wav";
    ASSERT_EQ(QProcess::execute("espeak-ng", {"-w", wav, "What is your biggest security challenge?"}), 0);
    ASSERT_EQ(runTask(manager->startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    QProcess player;
    player.start("paplay", {"--server=" + server->serverString(), "--device=mic_in", wav});
    ASSERT_TRUE(player.waitForStarted());
    ASSERT_TRUE(waitForLoud(true, 0.3));
    EXPECT_TRUE(waitUntil([&] { return manager->micAudioLevel() > 0.1f; }));
    EXPECT_EQ(loudCount(manager->getChannelBuffers().sys), 0u);
    player.kill();
    player.waitForFinished();
}

TEST_F(AudioCapture, DataArrivesInBlocksOfAboutATenthOfASecond)
{
    ASSERT_EQ(runTask(manager->startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    // With the server's default fragments, record data would come in lumps of about 2 s.
    std::size_t first = 0;
    ASSERT_TRUE(waitUntil([&] { return (first = manager->getChannelBuffers().sys.size()) > 0; }, 5s));
    std::size_t next = first;
    ASSERT_TRUE(waitUntil([&] { return (next = manager->getChannelBuffers().sys.size()) != first; }, 2s));
    EXPECT_LE(next - first, 24000u / 5);
}

TEST_F(AudioCapture, StopReleasesBothStreamsAndEmptiesTheBuffers)
{
    QSignalSpy capturing(manager.get(), &AudioCaptureManager::isCapturingChanged);
    runTask(manager->startCapture());
    server->playTone("speakers", 1000, 0.5, 1.0);
    ASSERT_TRUE(waitForLoud(false, 0.2));
    ASSERT_TRUE(waitUntil([&] { return manager->systemAudioLevel() > 0; }));

    runTask(manager->stopCapture());
    EXPECT_FALSE(manager->isCapturing());
    EXPECT_EQ(capturing.count(), 2);
    EXPECT_TRUE(waitUntil([&] { return server->recordingSources().isEmpty(); }));
    EXPECT_EQ(manager->systemAudioLevel(), 0.0f);
    EXPECT_EQ(manager->micAudioLevel(), 0.0f);
    const ChannelBuffers buffers = manager->getChannelBuffers();
    EXPECT_TRUE(buffers.mic.empty());
    EXPECT_TRUE(buffers.sys.empty());
    EXPECT_EQ(buffers.micStart, 0);
    EXPECT_EQ(buffers.sysStart, 0);

    // A new run starts over at index 0.
    ASSERT_EQ(runTask(manager->startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    ASSERT_TRUE(waitUntil([&] { return !manager->getChannelBuffers().sys.empty(); }));
    const ChannelBuffers again = manager->getChannelBuffers();
    EXPECT_LT(std::min(again.micStart, again.sysStart), 2400);
}

TEST_F(AudioCapture, StartingTwiceReportsAlreadyRunning)
{
    ASSERT_EQ(runTask(manager->startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    QSignalSpy errors(manager.get(), &AudioCaptureManager::captureErrorChanged);
    EXPECT_EQ(runTask(manager->startCapture()), AudioCaptureManager::CaptureStartOutcome::AlreadyActive);
    EXPECT_EQ(server->recordingSources().size(), 2);
    EXPECT_EQ(errors.count(), 0);
}

TEST_F(AudioCapture, InputChoiceFallsBackToTheDefaultWhenTheDeviceIsMissing)
{
    // A second microphone beside the default one.
    ASSERT_TRUE(server->pactl({"load-module", "module-null-sink", "sink_name=usb_in"}));
    ASSERT_TRUE(server->pactl({"load-module", "module-remap-source", "master=usb_in.monitor", "source_name=usb_mic"}));
    ASSERT_TRUE(server->pactl({"set-default-source", "mic"}));

    struct Case
    {
        QString stored;
        QString recordsFrom;
    };
    const Case cases[] = {{"", "mic"}, {"usb_mic", "usb_mic"}, {"unplugged_headset", "mic"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        selectDevice(c.stored);
        ASSERT_EQ(runTask(manager->startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
        EXPECT_FALSE(manager->captureError());
        EXPECT_TRUE(server->recordingSources().contains(c.recordsFrom));
        runTask(manager->stopCapture());
    }

    const auto devices = AudioInputDevices::available(*backend);
    QStringList names;
    for (const auto &device : devices)
        names << device.uid;
    names.sort();
    // Monitors of outputs are not inputs.
    EXPECT_EQ(names, (QStringList{"mic", "usb_mic"}));
}

// The chosen input cannot be opened: the default input records in its place,
// and the capture says which one and why; the choice stays the user's.
TEST_F(AudioCapture, AChosenInputThatCannotBeOpenedIsReplacedByTheDefault)
{
    ASSERT_TRUE(server->pactl({"load-module", "module-null-sink", "sink_name=usb_in"}));
    ASSERT_TRUE(server->pactl({"load-module", "module-remap-source", "master=usb_in.monitor", "source_name=usb_mic",
                               "source_properties=device.description=UsbMicrophone"}));
    struct Case
    {
        const char *name;
        // Chosen while listening, when the choice applies at the next device change.
        bool chosenDuringTheCall;
        QString defaultInput;
        QString defaultName;
    };
    const Case cases[] = {
        {"chosen before the start", false, "mic", "TestMicrophone"},
        {"chosen during the call", true, "usb_mic", "UsbMicrophone"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server->pactl({"set-default-source", "mic"}));
        manager = std::make_unique<AudioCaptureManager>(std::make_shared<UnopenableInput>(backend), &defaults);
        selectDevice(c.chosenDuringTheCall ? QString() : QStringLiteral("usb_headset"));
        ASSERT_EQ(runTask(manager->startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
        if (c.chosenDuringTheCall) {
            EXPECT_FALSE(manager->captureError());
            selectDevice(QStringLiteral("usb_headset"));
            ASSERT_TRUE(server->pactl({"set-default-source", "usb_mic"}));
        }
        ASSERT_TRUE(waitUntil([&] { return manager->microphoneSource() == c.defaultInput; }));
        EXPECT_TRUE(waitUntil([&] { return server->recordingSources().contains(c.defaultInput); }));
        EXPECT_EQ(manager->captureErrorKind(), AudioCaptureManager::CaptureErrorKind::MicrophoneFallback);
        const QString notice = manager->captureErrorText();
        EXPECT_TRUE(notice.contains(QStringLiteral("USB Headset")) && notice.contains(c.defaultName))
            << notice.toStdString();
        EXPECT_EQ(defaults.string(QStringLiteral("selectedInputDeviceUID")), QStringLiteral("usb_headset"));
        // What the default input hears is what is captured.
        server->playTone(c.chosenDuringTheCall ? "usb_in" : "mic_in", 440, 0.3, 1.0);
        EXPECT_TRUE(waitForLoud(true, 0.3));

        runTask(manager->stopCapture());
        EXPECT_FALSE(manager->captureError());
        EXPECT_EQ(manager->microphoneSource(), QString());
    }
}

TEST_F(AudioCapture, AStartWithoutAServerFailsAtOnceAndWorksOnceItIsBack)
{
    server->kill();
    ASSERT_TRUE(waitUntil([&] { return !backend->isConnected(); }));
    // With no server, a start fails clearly instead of hanging.
    try {
        runTask(manager->startCapture());
        FAIL() << "start succeeded";
    } catch (const AudioServerError &error) {
        EXPECT_EQ(error.backendError().kind, AudioBackendError::Kind::ServerUnavailable);
        EXPECT_EQ(error.description().toStdString(), "No audio server is running");
    }
    EXPECT_EQ(*manager->captureError(), AudioCaptureTexts::microphoneCaptureFailed());
    EXPECT_FALSE(manager->isCapturing());

    // Once the server is back, the next start succeeds and the problem is gone.
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(waitUntil([&] { return backend->isConnected(); }));
    ASSERT_EQ(runTask(manager->startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    EXPECT_FALSE(manager->captureError());
    EXPECT_EQ(server->recordingSources().size(), 2);
}

// Capture hears of a vanished server from the connection itself, not only from
// its streams: here it has none left (no output, microphone unplugged), and
// another user of the connection tries to reconnect, in vain, before the news
// of the loss is out.
TEST_F(AudioCapture, AServerLostWhileAReconnectFailsIsStillNoticed)
{
    startServer({});
    const QString mic = server->pactl({"load-module", "module-sine-source", "source_name=mic"}).value_or(QString()).trimmed();
    ASSERT_FALSE(mic.isEmpty());
    ASSERT_TRUE(server->pactl({"set-default-source", "mic"}));
    ASSERT_EQ(runTask(manager->startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    ASSERT_TRUE(server->pactl({"unload-module", mic}));
    ASSERT_TRUE(waitUntil([&] { return manager->captureError() == AudioCaptureTexts::microphoneDisconnected(); }));
    ASSERT_TRUE(server->recordingSources().isEmpty());
    // Handle all the server said so far (a round trip on the connection puts it
    // in the queue; a stream's end takes two hops to reach capture), so nothing
    // is left from which capture could notice the loss by itself.
    backend->sources();
    for (int hop = 0; hop < 3; ++hop)
        QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(manager->isCapturing());

    QSignalSpy losses(backend.get(), &AudioBackend::connectionLost);
    server->kill();
    // The client notices on its own thread; no event is handled meanwhile, so
    // the news of the loss is still queued when the reconnect runs.
    QDeadlineTimer deadline(10s);
    while (backend->isConnected() && !deadline.hasExpired())
        std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(backend->isConnected());
    AudioBackendError error;
    EXPECT_FALSE(backend->ensureConnected(&error));
    EXPECT_EQ(error.kind, AudioBackendError::Kind::ServerUnavailable);

    ASSERT_TRUE(waitUntil([&] { return manager->captureError() == AudioCaptureTexts::serverConnectionLost(); }));
    EXPECT_TRUE(manager->isCapturing()) << "the call goes on while the server is away";
    // Told once; later attempts find no server and say so.
    EXPECT_FALSE(backend->ensureConnected(&error));
    EXPECT_EQ(error.kind, AudioBackendError::Kind::ServerUnavailable);
    QCoreApplication::processEvents();
    EXPECT_EQ(losses.size(), 1);
}

TEST_F(AudioCapture, WithoutAnOutputDeviceTheMicrophoneRunsAndTheProblemIsShown)
{
    startServer({"module-null-source source_name=lonely_mic"});
    ASSERT_EQ(runTask(manager->startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    EXPECT_TRUE(manager->isCapturing());
    ASSERT_TRUE(manager->captureError());
    EXPECT_EQ(*manager->captureError(),
              AudioCaptureTexts::systemAudioFailedPrefix() + AudioCaptureTexts::noOutputDevice());
    EXPECT_EQ(server->recordingSources(), QStringList{"lonely_mic"});
    EXPECT_TRUE(waitUntil([&] { return manager->getChannelBuffers().mic.size() > 2400; }));

    // An output device that appears later is picked up and the problem clears.
    ASSERT_TRUE(server->pactl({"load-module", "module-null-sink", "sink_name=late_speakers"}));
    ASSERT_TRUE(waitUntil([&] { return !manager->captureError(); }));
    EXPECT_EQ(server->recordingSources(), (QStringList{"late_speakers.monitor", "lonely_mic"}));
}

TEST_F(AudioCapture, SystemAudioFollowsTheDefaultOutputWithoutLosingItsClock)
{
    ASSERT_TRUE(server->pactl({"load-module", "module-null-sink", "sink_name=headphones"}));
    ASSERT_EQ(runTask(manager->startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    server->playTone("speakers", 1000, 0.5, 0.6);
    ASSERT_TRUE(waitForLoud(false, 0.3));
    const std::int64_t startBefore = manager->getChannelBuffers().sysStart;

    ASSERT_TRUE(server->pactl({"set-default-sink", "headphones"}));
    ASSERT_TRUE(waitUntil([&] { return server->recordingSources().contains("headphones.monitor"); }));
    server->playTone("headphones", 700, 0.5, 1.0);
    ASSERT_TRUE(waitUntil([&] {
        const auto buffers = manager->getChannelBuffers();
        const std::size_t tail = std::min<std::size_t>(buffers.sys.size(), 9600);
        return tail == 9600
            && ToneAnalysis::dominantFrequency({buffers.sys.data() + buffers.sys.size() - tail, tail}, 24000) == 700;
    }));
    const ChannelBuffers buffers = manager->getChannelBuffers();
    // One continuous run: the 1 kHz part is still there and indices never restarted.
    EXPECT_EQ(buffers.sysStart, startBefore);
    EXPECT_GT(ToneAnalysis::powerAt(steadyTone(buffers.sys, 4800), 1000, 24000), 0.01);
    EXPECT_FALSE(manager->captureError());
    EXPECT_TRUE(manager->isCapturing());
}

TEST_F(AudioCapture, RemovingTheOnlyOutputStopsSystemAudioInsteadOfRecordingTheMicrophone)
{
    // A microphone that always hears a tone, and speakers in a module of their
    // own so the test can unplug them.
    startServer({"module-sine-source source_name=mic frequency=440"});
    const QString speakers =
        server->pactl({"load-module", "module-null-sink", "sink_name=speakers"}).value_or(QString()).trimmed();
    ASSERT_FALSE(speakers.isEmpty());
    ASSERT_TRUE(server->pactl({"set-default-sink", "speakers"}));
    ASSERT_TRUE(server->pactl({"set-default-source", "mic"}));
    ASSERT_EQ(runTask(manager->startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    ASSERT_EQ(server->recordingSources(), (QStringList{"mic", "speakers.monitor"}));

    // The server moves the orphaned monitor stream onto the default input.
    ASSERT_TRUE(server->pactl({"unload-module", speakers}));
    ASSERT_TRUE(waitUntil([&] { return manager->captureError().has_value(); }));
    EXPECT_EQ(*manager->captureError(),
              AudioCaptureTexts::systemAudioFailedPrefix() + AudioCaptureTexts::noOutputDevice());
    EXPECT_TRUE(manager->isCapturing());
    EXPECT_TRUE(waitUntil([&] { return server->recordingSources() == QStringList{"mic"}; }));
    // The microphone goes on; nothing of it reaches the system channel.
    const ChannelBuffers before = manager->getChannelBuffers();
    ASSERT_TRUE(waitUntil([&] { return manager->getChannelBuffers().mic.size() > before.mic.size() + 12000; }));
    const ChannelBuffers after = manager->getChannelBuffers();
    EXPECT_EQ(after.sys.size(), before.sys.size());

    // An output that comes back is recorded again and the problem clears.
    ASSERT_TRUE(server->pactl({"load-module", "module-null-sink", "sink_name=headphones"}));
    ASSERT_TRUE(server->pactl({"set-default-sink", "headphones"}));
    ASSERT_TRUE(waitUntil([&] { return !manager->captureError(); }));
    EXPECT_TRUE(waitUntil([&] { return server->recordingSources() == QStringList({"headphones.monitor", "mic"}); }));
}

TEST_F(AudioCapture, RemovingTheMicrophoneShowsItAndPluggingOneInRecovers)
{
    // The microphone lives in a module of its own so the test can unplug it.
    startServer({"module-null-sink sink_name=speakers", "module-null-sink sink_name=mic_in"});
    const QString module =
        server->pactl({"load-module", "module-remap-source", "master=mic_in.monitor", "source_name=mic"}).value_or(QString()).trimmed();
    ASSERT_FALSE(module.isEmpty());
    ASSERT_TRUE(server->pactl({"set-default-source", "mic"}));
    ASSERT_EQ(runTask(manager->startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    ASSERT_TRUE(server->recordingSources().contains("mic"));

    ASSERT_TRUE(server->pactl({"unload-module", module}));
    ASSERT_TRUE(waitUntil([&] { return manager->captureError().has_value(); }));
    EXPECT_EQ(*manager->captureError(), AudioCaptureTexts::microphoneDisconnected());
    EXPECT_TRUE(manager->isCapturing());

    ASSERT_TRUE(server->pactl({"load-module", "module-remap-source", "master=mic_in.monitor", "source_name=mic"}));
    ASSERT_TRUE(server->pactl({"set-default-source", "mic"}));
    ASSERT_TRUE(waitUntil([&] { return !manager->captureError(); }));
    ASSERT_TRUE(waitUntil([&] { return server->recordingSources().contains("mic"); }));
    // Microphone samples after the change follow on behind the earlier ones.
    server->playTone("mic_in", 440, 0.3, 1.0);
    ASSERT_TRUE(waitForLoud(true, 0.3));
}

TEST_F(AudioCapture, OutputRouteFollowsTheDefaultOutput)
{
    ASSERT_TRUE(server->pactl({"load-module", "module-null-sink", "sink_name=earbuds",
                                "sink_properties=device.bus=bluetooth"}));
    ASSERT_TRUE(server->pactl({"set-default-sink", "speakers"}));
    AudioOutputRoute route(backend);
    EXPECT_TRUE(route.routeIsSpeakers());
    ASSERT_TRUE(server->pactl({"set-default-sink", "earbuds"}));
    EXPECT_TRUE(waitUntil([&] { return !route.routeIsSpeakers(); }));
    ASSERT_TRUE(server->pactl({"set-default-sink", "speakers"}));
    EXPECT_TRUE(waitUntil([&] { return route.routeIsSpeakers(); }));
}

TEST_F(AudioCapture, OutputRouteOnItsOwnConnectionOutlivesAServerRestart)
{
    auto ownConnection = std::make_shared<PulseAudioBackend>(server->serverString());
    ownConnection->setOperationTimeout(2s);
    AudioOutputRoute route(ownConnection);
    ASSERT_TRUE(route.routeIsSpeakers());
    // Its first read connects; the restart below must find it connected.
    ASSERT_TRUE(waitUntil([&] { return ownConnection->isConnected(); }));

    server->kill();
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(server->pactl({"load-module", "module-null-sink", "sink_name=earbuds",
                               "sink_properties=device.bus=bluetooth"}));
    ASSERT_TRUE(server->pactl({"set-default-sink", "earbuds"}));
    EXPECT_TRUE(waitUntil([&] { return !route.routeIsSpeakers(); }));
    // And it follows changes again.
    ASSERT_TRUE(server->pactl({"set-default-sink", "speakers"}));
    EXPECT_TRUE(waitUntil([&] { return route.routeIsSpeakers(); }));
}

// The server that the test command starts for every test: the speakers' monitor
// is system audio, and the remapped source is the default microphone.
TEST(AudioCaptureOnSessionServer, ToneOnTheSpeakersReachesTheSystemChannel)
{
    const QString speakers = qEnvironmentVariable("KELVRIN_TEST_SPEAKERS_SINK");
    if (speakers.isEmpty())
        GTEST_SKIP() << "needs the test command's audio server";
    UserDefaults defaults(TestEnvironment::tempRoot() + "/session-defaults.ini");
    defaults.setValue("selectedInputDeviceUID", qEnvironmentVariable("KELVRIN_TEST_MIC_SOURCE"));
    AudioCaptureManager manager({}, &defaults);
    ASSERT_EQ(runTask(manager.startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    EXPECT_FALSE(manager.captureError());

    QProcess player;
    const auto tone = ToneAnalysis::sine(1000, 0.5, 24000, 36000);
    player.start("pacat", {"--playback", "--device=" + speakers, "--format=float32le", "--rate=24000",
                           "--channels=1", "--raw"});
    ASSERT_TRUE(player.waitForStarted());
    player.write(reinterpret_cast<const char *>(tone.data()), qint64(tone.size() * sizeof(float)));
    player.closeWriteChannel();
    ASSERT_TRUE(waitUntil([&] { return loudCount(manager.getChannelBuffers().sys) > 12000; }));
    const auto buffers = manager.getChannelBuffers();
    // Other tests may play into the same speakers; the tone must still dominate.
    EXPECT_NEAR(ToneAnalysis::dominantFrequency(steadyTone(buffers.sys), 24000), 1000, 10);
    runTask(manager.stopCapture());
    player.waitForFinished(5000);
}
