#include "Account.h"
#include "AdvisoryManager.h"
#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "CoachingPreset.h"
#include "DatabaseManager.h"
#include "HotkeyRegistrar.h"
#include "NullHotkeyRegistrar.h"
#include "NullUpdater.h"
#include "OverlayWindow.h"
#include "PulseAudioBackend.h"
#include "SessionControl.h"
#include "ShellFixture.h"
#include "TestAudioServer.h"
#include "TestEnvironment.h"
#include "TranscriptionManager.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

// Reports the panic hot key as taken by another program.
class PanicKeyTaken : public NullHotkeyRegistrar
{
public:
    QSet<int> registrationFailures() const override { return {HotkeyRegistrar::PanicHotkeyId, 3}; }
};

} // namespace

TEST_F(ShellFixture, LaunchRunsItsStepsInOrderThenShowsTheOverlayAndStartsCapture)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    AppDelegate &app = makeApp([](AppDelegate::Options &options) {
        options.startsAutomatically = true;
        options.hotkeys = std::make_unique<PanicKeyTaken>();
    });
    app.launch();
    EXPECT_EQ(app.launchSteps(),
              (QStringList{"guard", "account", "signInObserver", "overlay", "loops", "services", "hotkeys", "autoStart"}));
    EXPECT_EQ(app.model().panicHotkeyWarning(),
              QStringLiteral("Panic hide (Ctrl+Alt+E) could not be registered — another app is using that shortcut. "
                             "Use the Panic Hide item in the tray or overlay menu, or quit the other app and relaunch "
                             "Kelvrin."));
    EXPECT_TRUE(m_updater->isStarted());
    ASSERT_TRUE(waitUntil([&] { return app.audioManager().isCapturing(); }));
    ASSERT_TRUE(waitUntil([&] { return app.overlayWindow() && app.overlayWindow()->isVisible(); }));
    EXPECT_TRUE(app.transcriptionManager().realtimeService() != nullptr);
}

TEST_F(ShellFixture, LoopsCoalesceQuickChangesAndCarryThePresetToTranscription)
{
    AppDelegate &app = makeApp();
    app.launch();
    OverlayWindow *panel = app.overlayWindow();
    ASSERT_TRUE(panel);
    AppModel &model = app.model();

    // Hidden panel: a mode change reshapes it without showing it.
    model.setOverlayMode(OverlayMode::pill);
    ASSERT_TRUE(waitUntil([&] { return panel->mode() == OverlayMode::pill; }));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->size(), QSize(420, 64));

    model.setIsOverlayVisible(true);
    model.setIsOverlayVisible(false);
    model.setIsOverlayVisible(true);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));

    model.setIsClickThrough(true);
    ASSERT_TRUE(waitUntil([&] { return panel->isClickThrough(); }));
    model.setIsClickThrough(false);
    ASSERT_TRUE(waitUntil([&] { return !panel->isClickThrough(); }));

    const CoachingPreset interview = CoachingPreset::interview();
    ASSERT_NE(model.currentPreset().id, interview.id);
    model.setCurrentPreset(interview);
    ASSERT_TRUE(waitUntil([&] { return app.transcriptionManager().asrContextHint() == interview.asrContextHint; }));
    EXPECT_EQ(app.transcriptionManager().pendingSelfSpeakerLabel(), interview.selfSpeakerLabel);
}

TEST_F(ShellFixture, ADeferredUpdateWaitsUntilCaptureAndTranscriptionStopAndThePanicEnds)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    AppDelegate &app = makeApp();
    app.launch();
    runTask(app.session().toggleAudioCapture());
    ASSERT_TRUE(app.audioManager().isCapturing());
    app.setHasDeferredScheduledUpdate(true);

    runTask(app.session().panicHide());
    ASSERT_FALSE(app.audioManager().isCapturing());
    QTest::qWait(50); // let the loop run on the stop and the panic
    EXPECT_EQ(m_updater->checkCount(), 0) << "still panicked";

    app.model().setIsOverlayVisible(true); // ends the panic
    ASSERT_TRUE(waitUntil([&] { return m_updater->checkCount() == 1; }));
    EXPECT_FALSE(app.hasDeferredScheduledUpdate());
    app.model().setIsPanicked(true);
    app.model().setIsPanicked(false);
    QTest::qWait(50);
    EXPECT_EQ(m_updater->checkCount(), 1) << "one deferral, one check";
}

// An app started before the audio server (a desktop still starting its
// sound) says that no server runs, not that access was refused, and starts
// listening by itself as soon as the server is there: nobody has to touch it.
TEST_F(ShellFixture, AnAutomaticStartWithoutAnAudioServerSaysSoAndStartsWhenItArrives)
{
    TestAudioServer late; // not started yet: no audio server at launch
    AppDelegate &app = makeApp([&](AppDelegate::Options &options) {
        options.startsAutomatically = true;
        options.audioBackend = std::make_shared<PulseAudioBackend>(late.serverString());
    });
    app.launch();
    ASSERT_TRUE(waitUntil([&] { return app.session().automaticStartFailed(); }));
    EXPECT_EQ(app.model().advisoryNoticeText().toStdString(),
              "Audio startup failed: No audio server is running. Listening starts by itself as soon as the sound "
              "server (PulseAudio or PipeWire) runs.");
    EXPECT_EQ(app.model().advisoryNotice(), AdvisoryNotice::captureFailure);
    EXPECT_FALSE(app.audioManager().isCapturing());

    // A silent retry while the server is still missing leaves the message as it was.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return !app.session().isMutatingCapture(); }));
    EXPECT_TRUE(app.session().automaticStartFailed());
    EXPECT_TRUE(app.model().advisoryNoticeText().startsWith(QStringLiteral("Audio startup failed: ")));

    ASSERT_TRUE(late.start());
    ASSERT_TRUE(waitUntil([&] { return app.audioManager().isCapturing(); }));
    ASSERT_TRUE(waitUntil([&] { return !app.session().isMutatingCapture(); }));
    EXPECT_FALSE(app.session().automaticStartFailed());
    EXPECT_EQ(app.model().advisoryNoticeText(), QString()) << "the stale start-up message is cleared";
    EXPECT_EQ(app.model().advisoryNotice(), AdvisoryNotice::none);
    EXPECT_EQ(late.recordingSources(), QStringList({QStringLiteral("mic"), QStringLiteral("speakers.monitor")}));
    runTask(app.session().toggleAudioCapture());
}

// The start-up failure tells the user to reopen the app or toggle the
// overlay: each of them retries the start once the microphone is there.
struct RetryCase
{
    const char *name;
    std::function<void(AppDelegate &)> act;
};

void PrintTo(const RetryCase &retry, std::ostream *out)
{
    *out << retry.name;
}

class FailedStartRetry : public ShellFixture, public ::testing::WithParamInterface<RetryCase>
{
};

TEST_P(FailedStartRetry, RetriesTheAutomaticStart)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    TestAudioServer late; // not started yet: no audio server at launch
    AppDelegate &app = makeApp([&](AppDelegate::Options &options) {
        options.startsAutomatically = true;
        options.audioBackend = std::make_shared<PulseAudioBackend>(late.serverString());
    });
    app.launch();
    ASSERT_TRUE(waitUntil([&] { return app.session().automaticStartFailed(); }));
    ASSERT_TRUE(app.model().isOverlayVisible());
    ASSERT_TRUE(late.start());

    GetParam().act(app);
    ASSERT_TRUE(waitUntil([&] { return app.audioManager().isCapturing(); }));
    ASSERT_TRUE(waitUntil([&] { return !app.session().isMutatingCapture(); }));
    EXPECT_FALSE(app.session().automaticStartFailed());
    EXPECT_EQ(app.model().advisoryText(), QString());
    runTask(app.session().toggleAudioCapture());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FailedStartRetry,
    ::testing::Values(
        // A second start hands over to this instance while its overlay shows.
        RetryCase{"SecondStartWithTheOverlayShown", [](AppDelegate &app) { app.showOverlayOnRequest(); }},
        RetryCase{"SecondStartWithTheOverlayHidden",
                  [](AppDelegate &app) {
                      app.model().setIsOverlayVisible(false);
                      QCoreApplication::processEvents();
                      app.showOverlayOnRequest();
                  }},
        RetryCase{"OverlayToggled",
                  [](AppDelegate &app) {
                      app.model().setIsOverlayVisible(false);
                      QCoreApplication::processEvents();
                      app.model().setIsOverlayVisible(true);
                  }}),
    [](const ::testing::TestParamInfo<RetryCase> &info) { return std::string(info.param.name); });

TEST_F(ShellFixture, APanicDuringAStartWinsAndStopListeningSticks)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    AppDelegate &app = makeApp();
    app.launch();
    SessionControl &session = app.session();

    auto start = session.toggleAudioCapture(); // suspended in the capture start
    auto panic = session.panicHide();
    runTask(std::move(start));
    runTask(std::move(panic));
    ASSERT_TRUE(waitUntil([&] { return !session.isMutatingCapture(); }));
    EXPECT_FALSE(app.audioManager().isCapturing());
    EXPECT_FALSE(app.transcriptionManager().isTranscribing());
    EXPECT_TRUE(app.model().isPanicked());

    // The automatic start does nothing while panicked.
    runTask(session.startCaptureIfNeeded(true));
    EXPECT_FALSE(app.audioManager().isCapturing());

    // Start Listening ends the panic; Stop Listening then sticks through activation and sign-in.
    runTask(session.toggleAudioCapture());
    EXPECT_FALSE(app.model().isPanicked());
    ASSERT_TRUE(app.audioManager().isCapturing());
    runTask(session.toggleAudioCapture());
    ASSERT_FALSE(app.audioManager().isCapturing());
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    session.handleSignInCompleted();
    QTest::qWait(100);
    EXPECT_FALSE(app.audioManager().isCapturing());
    EXPECT_FALSE(app.transcriptionManager().isTranscribing());
}

TEST_F(ShellFixture, ASignInResumesTranscriptionUnlessTheUserStoppedIt)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    AppDelegate &app = makeApp();
    app.launch();
    TranscriptionManager &transcription = app.transcriptionManager();
    // Signed out, capture starts but transcription waits for the account: no
    // attempt that could only fail, and no error for a user who never signed in.
    runTask(app.session().startCaptureIfNeeded(true));
    ASSERT_TRUE(app.audioManager().isCapturing());
    EXPECT_FALSE(transcription.isTranscribing());
    EXPECT_FALSE(transcription.lastError().has_value());
    runTask(app.session().toggleAudioCapture());
    runTask(app.session().toggleAudioCapture()); // Start Listening, signed out
    ASSERT_TRUE(app.audioManager().isCapturing());
    EXPECT_FALSE(transcription.isTranscribing());
    EXPECT_FALSE(transcription.lastError().has_value());
    EXPECT_EQ(app.model().advisoryText(), QString());

    signIn();
    EXPECT_FALSE(transcription.lastError().has_value());
    ASSERT_TRUE(transcription.isTranscribing());
    ASSERT_TRUE(waitUntil([&] { return transcription.realtimeService()->connectionState().isConnected(); }));

    // Signing out stops what needs the account, and the next sign-in resumes it.
    transcription.appendTranscript(QStringLiteral("Tell me about the budget."), QStringLiteral("Participant"));
    Account::provider().logOut();
    EXPECT_FALSE(transcription.isTranscribing());
    EXPECT_TRUE(app.audioManager().isCapturing());
    EXPECT_EQ(transcription.transcriptLines().size(), 1) << "the call's lines stay";
    signIn();
    ASSERT_TRUE(transcription.isTranscribing());
    ASSERT_TRUE(waitUntil([&] { return transcription.realtimeService()->connectionState().isConnected(); }));

    runTask(app.session().toggleTranscription()); // the user stops transcribing; capture runs on
    ASSERT_FALSE(transcription.isTranscribing());
    ASSERT_TRUE(app.audioManager().isCapturing());
    app.session().handleSignInCompleted();
    EXPECT_FALSE(transcription.isTranscribing());
}

TEST_F(ShellFixture, OnDeviceTranscriptionStartsWithNobodySignedIn)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    AppDelegate &app = makeApp();
    app.launch();
    TranscriptionManager &transcription = app.transcriptionManager();
    transcription.setTranscriptionMode(TranscriptionManager::TranscriptionMode::Local);
    runTask(app.session().toggleAudioCapture());
    ASSERT_TRUE(app.audioManager().isCapturing());
    EXPECT_TRUE(transcription.isTranscribing()) << "the on-device mode needs no account";
    runTask(app.session().toggleAudioCapture());
    EXPECT_FALSE(transcription.isTranscribing());
}

// "What should I say?" with nothing heard yet answers with a notice, not
// with advice; the notice goes once listening really starts (here with the
// sign-in that starts transcription), and an answer replaces it as usual.
TEST_F(ShellFixture, TheNoContextNoticeGoesOnceListeningStarts)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    AppDelegate &app = makeApp();
    app.launch();
    AppModel &model = app.model();
    runTask(app.session().startCaptureIfNeeded(true));
    ASSERT_TRUE(app.audioManager().isCapturing());
    ASSERT_FALSE(app.transcriptionManager().isTranscribing());

    const AdvisoryContext nothing(QString(), std::nullopt, DepthLevel::executive, AdvisoryMode::whatShouldISay,
                                  CoachingPreset::general(), QString(), QString(), QString(), QString());
    runTask(app.advisoryManager().generateStreaming(nothing, AdvisoryManager::StreamTarget::advisory));
    EXPECT_EQ(model.advisoryNoticeText(), QStringLiteral("No conversation context available. Start listening to capture audio."));
    EXPECT_EQ(model.advisoryNotice(), AdvisoryNotice::needsListening);

    signIn();
    ASSERT_TRUE(app.transcriptionManager().isTranscribing());
    EXPECT_EQ(model.advisoryNoticeText(), QString()) << "the notice goes once transcription runs";
    EXPECT_EQ(model.advisoryNotice(), AdvisoryNotice::none);

    // The minutes' notice, too, goes with the first words heard; it shows
    // beside the answer on screen, which it never clears.
    model.setAdvisoryText(QStringLiteral("Lead with the budget."));
    runTask(app.session().generateMeetingSummary());
    ASSERT_EQ(model.advisoryNoticeText(), SessionControl::noTranscriptText());
    EXPECT_EQ(model.advisoryNotice(), AdvisoryNotice::needsListening);
    EXPECT_EQ(model.advisoryText(), QStringLiteral("Lead with the budget."));
    app.transcriptionManager().appendTranscript(QStringLiteral("Tell me about the budget."), QStringLiteral("Participant"));
    EXPECT_EQ(model.advisoryNotice(), AdvisoryNotice::none);
    EXPECT_EQ(model.advisoryNoticeText(), QString());
    EXPECT_EQ(model.advisoryText(), QStringLiteral("Lead with the budget."));
}
