#include "AudioCaptureManager.h"
#include "KelvrinAPIClient.h"
#include "LogCapture.h"
#include "PulseAudioBackend.h"
#include "StandInServices.h"
#include "TestAudioServer.h"
#include "TestEnvironment.h"
#include "TranscriptLineParts.h"
#include "TranscriptionManager.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QScopeGuard>

#include <algorithm>

using namespace std::chrono_literals;
using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

// The whole live road on a test audio server: speech played into
// the speakers is captured as system audio, streamed to the stand-in realtime
// service, and its transcript events become the other side's lines; the
// question among them asks the coaching engine once.
TEST(TranscriptionEndToEnd, SpeechFromTheOtherSideBecomesLinesAndOneProactiveRequest)
{
    // A server of its own: speech that other tests play at the same time must
    // not reach this test's microphone.
    TestAudioServer server;
    ASSERT_TRUE(server.start());

    StandInServices services;
    services.setRecording(true);
    ASSERT_TRUE(services.listen());
    QUrl realtime = services.baseUrl();
    realtime.setScheme(QStringLiteral("ws"));
    qputenv("KELVRIN_REALTIME_URL", realtime.toString().toUtf8());
    const auto session = services.auth()->createSession(QStringLiteral("ada@example.com"));
    const QStringList said = {QStringLiteral("Hello, thanks for having me."),
                              QStringLiteral("How large is your security team?")};
    services.realtime()->enqueueSegment({{QStringLiteral("Hello, ")}, said[0], false});
    services.realtime()->enqueueSegment({{QStringLiteral("How large "), QStringLiteral("is your")}, said[1], false});

    const QString wav = TestEnvironment::tempRoot() + QStringLiteral("/other-side.wav");
    ASSERT_EQ(QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, said.join(QLatin1Char(' '))}), 0);

    auto backend = std::make_shared<PulseAudioBackend>(server.serverString());
    AudioCaptureManager capture(backend);
    TranscriptionManager manager(backend);
    std::vector<std::pair<QString, QString>> requests;
    manager.setProactiveAdviceHandler([&requests](QString transcript, QString selfLabel) -> QCoro::Task<void> {
        requests.emplace_back(transcript, selfLabel);
        co_return;
    });
    manager.configureProxy(
        std::make_shared<KelvrinAPIClient>(services.baseUrl(), nullptr, HttpCallLimits{.idleTimeout = 5s}),
        [token = session.accessToken]() -> QCoro::Task<std::optional<QString>> { co_return token; },
        []() -> QCoro::Task<bool> { co_return false; });

    ASSERT_EQ(runTask(capture.startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    manager.startTranscribing(&capture);
    ASSERT_TRUE(waitUntil([&] {
        return manager.realtimeService()->connectionState().isConnected()
            && manager.systemRealtimeService()->connectionState().isConnected();
    }));

    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--server=") + server.serverString(), QStringLiteral("--device=speakers"), wav});
    ASSERT_TRUE(player.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return manager.transcriptLines().size() == 2 && !requests.empty(); }, 20s))
        << manager.transcriptLines().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(waitUntil([&] { return player.state() == QProcess::NotRunning; }, 20s));

    // The lines are the other side's, in the order said; the system channel's
    // session (the second to connect) heard the sound and got the script.
    QStringList texts;
    for (const auto &line : manager.transcriptLines()) {
        const auto parts = TranscriptLineParts::parse(line);
        EXPECT_EQ(parts.speaker, QStringLiteral("Participant"));
        texts.append(parts.text);
    }
    EXPECT_EQ(texts, said);
    int soundOnMic = 0;
    int soundOnSystem = 0;
    for (const auto &append : services.realtime()->appends()) {
        const bool sound = std::any_of(append.samples.begin(), append.samples.end(), [](qint16 s) { return std::abs(int(s)) >= 300; });
        (append.connection == 0 ? soundOnMic : soundOnSystem) += sound ? 1 : 0;
    }
    EXPECT_EQ(soundOnMic, 0);
    EXPECT_GT(soundOnSystem, 0);

    // Only the question asked, once, with the whole (short) transcript.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].first, manager.transcriptLines().join(QLatin1Char('\n')));
    EXPECT_EQ(requests[0].second, QStringLiteral("Me"));

    manager.stopTranscribing();
    runTask(capture.stopCapture());
    qunsetenv("KELVRIN_REALTIME_URL");
}

// A call as a terminal shows it at the default log level: connecting,
// streaming, the lines heard and the stop are routine, and none of it shows.
TEST(TranscriptionEndToEnd, ACallsRoutineProgressStaysOutOfTheDefaultLog)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES") || qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
        GTEST_SKIP() << "logging rules come from the environment";
    TestAudioServer server;
    ASSERT_TRUE(server.start());
    StandInServices services;
    services.setRecording(true);
    ASSERT_TRUE(services.listen());
    QUrl realtime = services.baseUrl();
    realtime.setScheme(QStringLiteral("ws"));
    qputenv("KELVRIN_REALTIME_URL", realtime.toString().toUtf8());
    const auto restoreAddress = qScopeGuard([] { qunsetenv("KELVRIN_REALTIME_URL"); });
    const auto session = services.auth()->createSession(QStringLiteral("ada@example.com"));
    const QString said = QStringLiteral("Thanks for having me, how large is your security team?");
    services.realtime()->enqueueSegment({{QStringLiteral("Thanks for ")}, said, false});
    const QString wav = TestEnvironment::tempRoot() + QStringLiteral("/routine.wav");
    ASSERT_EQ(QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, said}), 0);

    LogCapture log;
    auto backend = std::make_shared<PulseAudioBackend>(server.serverString());
    AudioCaptureManager capture(backend);
    TranscriptionManager manager(backend);
    manager.setProactiveAdviceHandler([](QString, QString) -> QCoro::Task<void> { co_return; });
    manager.configureProxy(
        std::make_shared<KelvrinAPIClient>(services.baseUrl(), nullptr, HttpCallLimits{.idleTimeout = 5s}),
        [token = session.accessToken]() -> QCoro::Task<std::optional<QString>> { co_return token; },
        []() -> QCoro::Task<bool> { co_return false; });
    ASSERT_EQ(runTask(capture.startCapture()), AudioCaptureManager::CaptureStartOutcome::Started);
    manager.startTranscribing(&capture);
    ASSERT_TRUE(waitUntil([&] {
        return manager.realtimeService()->connectionState().isConnected()
            && manager.systemRealtimeService()->connectionState().isConnected();
    }));
    QProcess player;
    player.start(QStringLiteral("paplay"),
                 {QStringLiteral("--server=") + server.serverString(), QStringLiteral("--device=speakers"), wav});
    ASSERT_TRUE(player.waitForStarted());
    // Past the streams' progress marks (every fifty chunks of each channel).
    const auto chunksOf = [&](int connection) {
        const auto appends = services.realtime()->appends();
        return std::count_if(appends.begin(), appends.end(), [&](const auto &append) { return append.connection == connection; });
    };
    ASSERT_TRUE(waitUntil([&] { return manager.transcriptLines().size() == 1 && chunksOf(0) > 60 && chunksOf(1) > 60; }, 30s))
        << manager.transcriptLines().join(QLatin1Char('\n')).toStdString() << "\nchunks: " << chunksOf(0) << ", "
        << chunksOf(1);
    ASSERT_TRUE(waitUntil([&] { return player.state() == QProcess::NotRunning; }, 20s));
    manager.stopTranscribing();
    runTask(capture.stopCapture());
    ASSERT_TRUE(waitUntil([&] {
        return !manager.realtimeService()->connectionState().isConnected()
            && !manager.systemRealtimeService()->connectionState().isConnected();
    }));

    QStringList shown;
    for (const LogCapture::Message &message : log.messages()) {
        if (message.category.startsWith(QLatin1String("com.kelvrin.app")))
            shown.append(message.category + QStringLiteral(": ") + message.text);
    }
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
}
