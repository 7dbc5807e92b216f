#include "AudioCaptureManager.h"
#include "FakeAudioSource.h"
#include "LoadableModule.h"
#include "PcmStreamConverter.h"
#include "PocketSphinxRecognizer.h"
#include "PulseAudioBackend.h"
#include "ScriptedSpeechRecognizer.h"
#include "SpeechFixture.h"
#include "TestAudioServer.h"
#include "TestEnvironment.h"
#include "TranscriptLineParts.h"
#include "TranscriptionManager.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <ctime>
#include <limits>

using namespace std::chrono_literals;
using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

constexpr std::size_t LocalFeedSamples = TranscriptionManager::LocalMinFeedSamples;

float quarter(std::int64_t)
{
    return 0.25f;
}

float silent(std::int64_t)
{
    return 0.0f;
}

QStringList texts(const TranscriptionManager &manager)
{
    QStringList out;
    for (const QString &line : manager.transcriptLines())
        out << TranscriptLineParts::parse(line).text;
    return out;
}

// The on-device loop with a recognizer whose results the test gives, on a
// clock that moves only when told.
class OnDeviceLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager.setClock(clock);
        manager.setTranscriptionMode(TranscriptionManager::TranscriptionMode::Local);
        manager.setRecognizerFactory([this] {
            auto made = std::make_unique<ScriptedSpeechRecognizer>();
            recognizer = made.get();
            return made;
        });
    }

    void start()
    {
        manager.startTranscribing(&audio);
        ASSERT_TRUE(manager.isTranscribing());
        ASSERT_NE(recognizer, nullptr);
        ASSERT_TRUE(waitUntil([&] { return clock->sleepers() > 0; }));
    }

    // Moves the clock by one poll and lets the loop look again.
    void poll(std::chrono::milliseconds step = 80ms)
    {
        clock->advance(step);
        QCoreApplication::processEvents();
    }

    void emitPartial(quint64 tag, const QString &text)
    {
        Q_EMIT recognizer->partialResult(tag, text);
        QCoreApplication::processEvents();
    }
    void emitFinal(quint64 tag, const QString &text)
    {
        Q_EMIT recognizer->finalResult(tag, text);
        QCoreApplication::processEvents();
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    FakeAudioSource audio;
    TranscriptionManager manager;
    ScriptedSpeechRecognizer *recognizer = nullptr;
};

} // namespace

TEST_F(OnDeviceLoopTest, FeedsOnlyNewAudioAndOnlyOnceAFullFeedIsThere)
{
    audio.append(24000, quarter, quarter); // captured before the run: never heard
    start();
    audio.append(1599, quarter, silent);
    poll();
    EXPECT_TRUE(recognizer->feeds.isEmpty());
    audio.append(1, quarter, silent);
    poll();
    ASSERT_TRUE(waitUntil([&] { return recognizer->feeds.size() == 1; }));
    EXPECT_EQ(recognizer->feeds[0].samples.size(), 1066u); // 1,599 of 1,600 at 24 kHz, resampled
    EXPECT_EQ(recognizer->feeds[0].samples.front(), std::int16_t(0.25f * 32767));
    EXPECT_EQ(recognizer->feeds[0].tag, quint64(manager.resetToken()));

    // Everything available is fed at once, behind the sample held back before.
    audio.append(5000, quarter, silent);
    poll();
    ASSERT_TRUE(waitUntil([&] { return recognizer->feeds.size() == 2; }));
    EXPECT_EQ(recognizer->feeds[1].samples.size(), 3334u);
}

// Capture hands the loop whatever arrived since its last look, in pieces of any
// length; the recognizer must hear one continuous 16 kHz stream, as if the
// whole signal had been converted at once (a piece converted on its own
// restarts the 1.5-sample step, so every boundary clicks and drifts).
TEST_F(OnDeviceLoopTest, AudioReadInPiecesOfAnySizeIsResampledAsOneStream)
{
    const auto sine = [](std::int64_t i) { return 0.6f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / 24000.0)); };
    start();
    const std::int64_t first = audio.end();
    for (const std::int64_t piece : {1601, 1700, 2000, 1603, 4001, 1600, 1999}) {
        const qsizetype before = recognizer->feeds.size();
        audio.append(piece, sine, silent);
        poll();
        ASSERT_TRUE(waitUntil([&] { return recognizer->feeds.size() == before + 1; }));
    }
    std::vector<float> whole;
    for (std::int64_t i = first; i < audio.end(); ++i)
        whole.push_back(sine(i));
    const auto expected = PcmStreamConverter::convert24kTo16k(whole);
    std::vector<std::int16_t> heard;
    for (const auto &feed : recognizer->feeds)
        heard.insert(heard.end(), feed.samples.begin(), feed.samples.end());
    // At most the last sample waits for the next piece.
    ASSERT_GE(heard.size() + 1, expected.size());
    ASSERT_LE(heard.size(), expected.size());
    for (std::size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], expected[i]) << "16 kHz sample " << i;

    // Audio the buffer dropped before the loop read it is a gap: the stream
    // starts afresh behind it, nothing held back from before is carried over.
    audio.append(4000, sine, silent);
    audio.dropBefore(audio.end());
    audio.append(3000, sine, silent);
    const qsizetype before = recognizer->feeds.size();
    poll();
    ASSERT_TRUE(waitUntil([&] { return recognizer->feeds.size() == before + 1; }));
    std::vector<float> afterGap;
    for (std::int64_t i = audio.end() - 3000; i < audio.end(); ++i)
        afterGap.push_back(sine(i));
    EXPECT_EQ(recognizer->feeds.constLast().samples, PcmStreamConverter::convert24kTo16k(afterGap));
}

// A broken device or driver can deliver any float; the recognizer gets a
// defined 16-bit value for each (a plain cast of NaN is undefined behaviour).
TEST_F(OnDeviceLoopTest, EveryFloatReachesTheRecognizerAsADefinedSample)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct { float in; std::int16_t out; } cases[] = {
        {nan, 0},        {-nan, 0},      {inf, 32767},     {-inf, -32767},  {2.0f, 32767},  {-2.0f, -32767},
        {1e30f, 32767},  {-1e30f, -32767}, {1.0f, 32767},  {-1.0f, -32767}, {0.5f, 16383},  {-0.5f, -16383},
    };
    // Each value at a whole-sample position (input 3j gives output 2j), the
    // rest silence, and enough of it for one feed.
    std::vector<float> mic(LocalFeedSamples, 0.0f);
    for (std::size_t j = 0; j < std::size(cases); ++j)
        mic[3 * j] = cases[j].in;
    start();
    const std::int64_t first = audio.end();
    audio.append(std::int64_t(mic.size()), [&](std::int64_t i) { return mic[std::size_t(i - first)]; }, silent);
    poll();
    ASSERT_TRUE(waitUntil([&] { return recognizer->feeds.size() == 1; }));
    const auto &fed = recognizer->feeds[0].samples;
    ASSERT_GE(fed.size(), 2 * std::size(cases));
    for (std::size_t j = 0; j < std::size(cases); ++j) {
        EXPECT_EQ(fed[2 * j], cases[j].out) << "sample " << cases[j].in;
        EXPECT_EQ(fed[2 * j + 1], 0) << "after " << cases[j].in;
    }
}

TEST_F(OnDeviceLoopTest, PartialsUpdateOneLineAndAFinalClosesItAsOwnSegment)
{
    QSignalSpy requests(&manager, &TranscriptionManager::proactiveAdviceRequested);
    start();
    emitPartial(0, QStringLiteral("we should"));
    emitPartial(0, QStringLiteral(" we should ship "));
    ASSERT_EQ(manager.transcriptLines().size(), 1);
    EXPECT_EQ(TranscriptLineParts::parse(manager.transcriptLines()[0]).speaker, manager.selfSpeakerLabel());
    EXPECT_EQ(manager.localLiveLineIndex(), std::optional<int>(0));
    emitFinal(0, QStringLiteral("we should ship it?"));
    EXPECT_EQ(texts(manager), QStringList{QStringLiteral("we should ship it?")});
    EXPECT_FALSE(manager.localLiveLineIndex());

    // After a final the loop pauses before it feeds the next utterance.
    audio.append(3000, quarter, silent);
    poll();
    EXPECT_TRUE(recognizer->feeds.isEmpty());
    poll(150ms);
    ASSERT_TRUE(waitUntil([&] { return recognizer->feeds.size() == 1; }));

    emitPartial(0, QStringLiteral("next"));
    emitFinal(0, QStringLiteral("next one"));
    emitFinal(0, QStringLiteral("   "));
    emitFinal(0, QStringLiteral("third"));
    EXPECT_EQ(texts(manager),
              (QStringList{QStringLiteral("we should ship it?"), QStringLiteral("next one"), QStringLiteral("third")}));
    // The own speaker's question does not ask at once; the third segment does.
    clock->advance(400ms);
    ASSERT_TRUE(waitUntil([&] { return requests.size() == 1; }));
    EXPECT_EQ(requests[0][1].toString(), manager.selfSpeakerLabel());
}

TEST_F(OnDeviceLoopTest, AClearDropsWhatWasHeardBeforeAndResumesAtTheLiveEnd)
{
    start();
    audio.append(2000, quarter, silent);
    poll();
    ASSERT_TRUE(waitUntil([&] { return recognizer->feeds.size() == 1; }));
    emitPartial(0, QStringLiteral("before the clear"));
    manager.clearTranscript();
    audio.append(4000, quarter, silent); // arrives while the loop still sleeps
    emitPartial(0, QStringLiteral("late words of the old utterance"));
    emitFinal(0, QStringLiteral("late words of the old utterance"));
    EXPECT_TRUE(manager.transcriptLines().isEmpty());

    poll();
    ASSERT_TRUE(waitUntil([&] { return recognizer->cancels == 1; }));
    audio.append(1600, quarter, silent);
    poll();
    ASSERT_TRUE(waitUntil([&] { return recognizer->feeds.size() == 2; }));
    EXPECT_EQ(recognizer->feeds[1].tag, quint64(manager.resetToken()));
    EXPECT_EQ(recognizer->feeds[1].samples.size(), 1066u); // only what came after the clear was noticed
    emitFinal(quint64(manager.resetToken()), QStringLiteral("after the clear"));
    EXPECT_EQ(texts(manager), QStringList{QStringLiteral("after the clear")});
}

TEST_F(OnDeviceLoopTest, ACaptureRestartResumesAtTheStartOfTheNewBuffer)
{
    audio.append(48000, silent, silent);
    start();
    audio.restart();
    audio.append(1600, quarter, silent);
    poll();
    ASSERT_TRUE(waitUntil([&] { return recognizer->feeds.size() == 1; }));
    EXPECT_EQ(recognizer->feeds[0].samples.size(), 1066u);
}

TEST_F(OnDeviceLoopTest, StopEndsTheUtteranceAndKeepsItsFinalText)
{
    start();
    emitPartial(0, QStringLiteral("last words"));
    manager.stopTranscribing();
    EXPECT_EQ(recognizer->ends, 1);
    emitPartial(0, QStringLiteral("last words of"));
    EXPECT_EQ(texts(manager), QStringList{QStringLiteral("last words")});
    emitFinal(0, QStringLiteral("last words of the run"));
    EXPECT_EQ(texts(manager), QStringList{QStringLiteral("last words of the run")});
}

TEST_F(OnDeviceLoopTest, TheOnDeviceWriterKeepsTheCapAndFollowsItsLiveLine)
{
    start();
    for (int i = 0; i < TranscriptionManager::MaxTranscriptLines; ++i)
        emitFinal(0, QStringLiteral("line %1").arg(i));
    emitPartial(0, QStringLiteral("live"));
    ASSERT_EQ(manager.transcriptLines().size(), TranscriptionManager::MaxTranscriptLines);
    EXPECT_EQ(manager.localLiveLineIndex(), std::optional<int>(TranscriptionManager::MaxTranscriptLines - 1));
    emitFinal(0, QStringLiteral("live and final"));
    EXPECT_EQ(texts(manager).constLast(), QStringLiteral("live and final"));
    EXPECT_EQ(texts(manager).constFirst(), QStringLiteral("line 1"));
}

TEST(OnDeviceMode, AMissingModelEndsTheRunWithAClearError)
{
    QTemporaryDir empty;
    FakeAudioSource audio;
    TranscriptionManager manager;
    manager.setTranscriptionMode(TranscriptionManager::TranscriptionMode::Local);
    manager.setRecognizerFactory([&] {
        PocketSphinxRecognizer::Options options;
        options.modelDirectory = empty.path();
        return std::make_unique<PocketSphinxRecognizer>(options);
    });
    manager.startTranscribing(&audio);
    ASSERT_TRUE(waitUntil([&] { return !manager.isTranscribing(); }));
    EXPECT_EQ(manager.lastError(),
              std::optional<QString>(QStringLiteral("On-device speech recognizer unavailable: speech model not found.")));
    EXPECT_TRUE(manager.transcriptLines().isEmpty());
}

TEST(OnDeviceMode, AMissingEngineModuleEndsTheRunWithAClearError)
{
    if (!QFileInfo(PocketSphinxRecognizer::defaultModelDirectory()).isDir())
        GTEST_SKIP() << "no speech model installed";
    QTemporaryDir noModules;
    LoadableModule::setSearchDirectories({noModules.path()});
    FakeAudioSource audio;
    TranscriptionManager manager; // the app's own recognizer, no factory
    manager.setTranscriptionMode(TranscriptionManager::TranscriptionMode::Local);
    manager.startTranscribing(&audio);
    const bool stopped = waitUntil([&] { return !manager.isTranscribing(); });
    LoadableModule::setSearchDirectories({});
    ASSERT_TRUE(stopped);
    EXPECT_EQ(manager.lastError(), std::optional<QString>(QStringLiteral(
                                       "On-device speech recognizer unavailable: the speech engine kelvrin-sphinx.so is not installed.")));
    EXPECT_TRUE(manager.transcriptLines().isEmpty());
}

namespace {

qint64 mainThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Speech followed by a pause.
std::vector<float> utterance(const QString &text)
{
    auto speech = SpeechFixture::speak24k(text);
    const auto pause = SpeechFixture::silence24k(1.2);
    speech.insert(speech.end(), pause.begin(), pause.end());
    return speech;
}

// Appends the samples to the microphone in 100 ms pieces, the way capture
// delivers them (faster than real time).
void say(FakeAudioSource &audio, const std::vector<float> &speech)
{
    std::size_t next = 0;
    QTimer pieces;
    pieces.setInterval(5);
    QObject::connect(&pieces, &QTimer::timeout, [&] {
        const std::size_t count = std::min<std::size_t>(2400, speech.size() - next);
        audio.append(std::int64_t(count), [&](std::int64_t) { return speech[next++]; }, silent);
    });
    pieces.start();
    EXPECT_TRUE(waitUntil([&] { return next == speech.size(); }, 30s));
}

QString heardSince(const TranscriptionManager &manager, qsizetype firstLine)
{
    return texts(manager).mid(firstLine).join(QLatin1Char(' '));
}

} // namespace

// PocketSphinx through the loop, from audio in the capture buffers to lines;
// the main thread keeps its pace while the decoder loads and works.
TEST(OnDeviceMode, RecognizesSpeechThroughTheLoopWhileTheMainThreadStaysResponsive)
{
    FakeAudioSource audio;
    TranscriptionManager manager;
    manager.setTranscriptionMode(TranscriptionManager::TranscriptionMode::Local);
    // Made first: making them blocks this thread.
    const auto warmUp = utterance(QStringLiteral("Good morning everyone, thank you for joining the call today."));
    const auto digits = utterance(QStringLiteral("one two three four five six seven eight nine ten"));
    const auto question = utterance(QStringLiteral("Please describe your experience with cloud security."));

    // A 16 ms timer on the main thread. A tick that comes late because this
    // thread was busy (loading or decoding here would make it so) counts; one
    // that comes late because a loaded test machine ran other programs does
    // not: a late tick counts by the smaller of its lateness and the CPU time
    // this thread spent in between. The bound sits well below what the faults
    // cost this thread (loading the model takes 500-700 ms of CPU, decoding
    // what arrives in one step of the loop about 250 ms) and above the 102 ms
    // that one tick's CPU time came to on a crowded test machine, while it
    // stays at 1-8 ms on a quiet one.
    QElapsedTimer sinceTick;
    qint64 cpuAtTick = mainThreadCpuMs();
    qint64 worstLateness = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(16);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 lateness = sinceTick.restart() - 16;
        const qint64 cpu = mainThreadCpuMs();
        worstLateness = std::max(worstLateness, std::min(lateness, cpu - cpuAtTick));
        cpuAtTick = cpu;
    });
    sinceTick.start();
    ticker.start();

    manager.startTranscribing(&audio);
    ASSERT_TRUE(manager.isTranscribing());
    say(audio, warmUp);
    ASSERT_TRUE(waitUntil([&] { return !manager.transcriptLines().isEmpty() && !manager.localLiveLineIndex(); }, 60s));

    qsizetype first = manager.transcriptLines().size();
    say(audio, digits);
    EXPECT_TRUE(waitUntil([&] { return SpeechFixture::digitWordCount(heardSince(manager, first)) >= 5; }, 60s))
        << heardSince(manager, first).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !manager.localLiveLineIndex(); }, 60s));

    first = manager.transcriptLines().size();
    say(audio, question);
    EXPECT_TRUE(waitUntil(
        [&] {
            const QString heard = heardSince(manager, first);
            return heard.contains(QLatin1String("cloud")) && heard.contains(QLatin1String("security"));
        },
        60s))
        << heardSince(manager, first).toStdString();
    ticker.stop();
    for (const QString &line : manager.transcriptLines())
        EXPECT_EQ(TranscriptLineParts::parse(line).speaker, manager.selfSpeakerLabel());
    EXPECT_LE(worstLateness, 150);
    EXPECT_EQ(manager.lastError(), std::nullopt);
}

// One run end to end on a test audio server: speech played into the
// microphone is captured, recognised on the device and written as own lines.
TEST(OnDeviceMode, SpeechIntoTheMicrophoneBecomesOwnLines)
{
    TestAudioServer server;
    ASSERT_TRUE(server.start());
    const QString micSink = QStringLiteral("mic_in");
    const auto render = [](const QString &name, const QString &text) {
        const QString wav = TestEnvironment::tempRoot() + QLatin1Char('/') + name;
        EXPECT_EQ(QProcess::execute(QStringLiteral("espeak-ng"),
                                    {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-w"), wav, text}),
                  0);
        return wav;
    };
    const QString warmUp = render(QStringLiteral("warm-up.wav"),
                                  QStringLiteral("Good morning everyone, thank you for joining the call today."));
    const QString digits =
        render(QStringLiteral("digits.wav"), QStringLiteral("one two three four five six seven eight nine ten"));

    auto backend = std::make_shared<PulseAudioBackend>(server.serverString());
    AudioCaptureManager capture(backend);
    TranscriptionManager manager(backend);
    manager.setTranscriptionMode(TranscriptionManager::TranscriptionMode::Local);
    ASSERT_EQ(runTask(capture.startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    manager.startTranscribing(&capture);

    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--server=") + server.serverString(), QStringLiteral("--device=") + micSink, warmUp});
    ASSERT_TRUE(player.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return !manager.transcriptLines().isEmpty() && !manager.localLiveLineIndex(); }, 60s));
    ASSERT_TRUE(waitUntil([&] { return player.state() == QProcess::NotRunning; }, 30s));

    const qsizetype first = manager.transcriptLines().size();
    player.start(QStringLiteral("paplay"), {QStringLiteral("--server=") + server.serverString(), QStringLiteral("--device=") + micSink, digits});
    ASSERT_TRUE(player.waitForStarted());
    EXPECT_TRUE(waitUntil([&] { return SpeechFixture::digitWordCount(texts(manager).mid(first).join(QLatin1Char(' '))) >= 5; }, 60s))
        << texts(manager).join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(waitUntil([&] { return player.state() == QProcess::NotRunning; }, 30s));
    manager.stopTranscribing();
    runTask(capture.stopCapture());
    for (const QString &line : manager.transcriptLines())
        EXPECT_EQ(TranscriptLineParts::parse(line).speaker, manager.selfSpeakerLabel());
}
