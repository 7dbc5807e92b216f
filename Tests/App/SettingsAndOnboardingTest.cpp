#include "AppModel.h"
#include "MicLevelMeter.h"
#include "AudioCaptureManager.h"
#include "OnboardingModel.h"
#include "OnboardingView.h"
#include "OverlayWindow.h"
#include "SessionControl.h"
#include "SettingsModel.h"
#include "SettingsView.h"
#include "SettingsWindow.h"
#include "ShellCommands.h"
#include "ShellFixture.h"
#include "TestEnvironment.h"
#include "TranscriptionManager.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QProcess>
#include <QUuid>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>

using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

OnboardingView *openOnboarding()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *view = qobject_cast<OnboardingView *>(widget); view && view->isVisible())
            return view;
    }
    return nullptr;
}

} // namespace

TEST_F(ShellFixture, SettingsWindowHostsThePageAndKeepsTheKnowledgeImport)
{
    AppDelegate &app = makeApp();
    app.launch();
    app.commands().openSettings();
    SettingsWindow *window = app.commands().settingsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, TestEnvironment::windowExposeTimeoutMs));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kelvrin Settings"));
    EXPECT_EQ(window->size(), QSize(450, 660));
    auto *page = qobject_cast<SettingsView *>(window->page());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    // Taller than the window: it scrolls.
    auto *scroll = window->findChild<QScrollArea *>(QStringLiteral("settingsScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->widget()->height(), scroll->viewport()->height());

    auto *add = window->findChild<QPushButton *>(QStringLiteral("addKnowledgeButton"));
    ASSERT_NE(add, nullptr);
    add->click();
    ASSERT_NE(app.commands().fileDialog(), nullptr);
    EXPECT_TRUE(app.commands().fileDialog()->isVisible());
    app.commands().fileDialog()->reject();

    // Closing keeps the window (and the page) for the next time.
    window->close();
    app.commands().openSettings();
    EXPECT_EQ(app.commands().settingsWindow(), window);
    EXPECT_EQ(window->page(), page);
}

TEST_F(ShellFixture, MicrophoneTestEndsWithTheWindowAndLeavesListeningAlone)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    AppDelegate &app = makeApp();
    app.launch();
    app.commands().openSettings();
    SettingsWindow *window = app.commands().settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, TestEnvironment::windowExposeTimeoutMs));
    auto *page = qobject_cast<SettingsView *>(window->page());
    ASSERT_NE(page, nullptr);
    auto *testButton = page->findChild<QPushButton *>(QStringLiteral("micTestButton"));
    ASSERT_NE(testButton, nullptr);

    testButton->click();
    ASSERT_TRUE(waitUntil([&] { return app.audioManager().isCapturing(); }));
    EXPECT_EQ(testButton->text(), QStringLiteral("Stop Test"));

    // Speech into the test microphone turns the meter green.
    auto *meter = page->findChild<MicLevelMeter *>(QStringLiteral("micLevelMeter"));
    ASSERT_NE(meter, nullptr);
    EXPECT_FALSE(meter->isActive());
    const QString wav = TestEnvironment::tempRoot() + QStringLiteral("/mic-") + QUuid::createUuid().toString(QUuid::Id128).left(8)
        + QStringLiteral(".wav");
    ASSERT_EQ(QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, QStringLiteral("testing the microphone level")}), 0);
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + qEnvironmentVariable("KELVRIN_TEST_MIC_SINK"), wav});
    ASSERT_TRUE(player.waitForStarted());
    EXPECT_TRUE(waitUntil([&] { return meter->isActive(); }));
    player.kill();
    player.waitForFinished(2000);
    window->close();
    EXPECT_TRUE(waitUntil([&] { return !app.audioManager().isCapturing(); }));

    // The panic hide hides the window; capture that listening started stays the panic's business.
    app.commands().openSettings();
    runTask(app.audioManager().startCapture());
    EXPECT_EQ(page->model().micTestRow(), SettingsModel::MicTestRow::ListeningCaption);
    app.commands().hideSettingsWindow();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(app.audioManager().isCapturing());
}

// Transcription that takes over the microphone test's capture makes it the
// call's: closing Settings then leaves it running.
struct TakeOverCase
{
    const char *name;
    // Signed in before the test starts; otherwise the sign-in is what starts transcription.
    bool signedInFirst;
    std::function<void(AppDelegate &)> start;
};

void PrintTo(const TakeOverCase &takeOver, std::ostream *out)
{
    *out << takeOver.name;
}

class MicTestTakeOver : public ShellFixture, public ::testing::WithParamInterface<TakeOverCase>
{
};

TEST_P(MicTestTakeOver, ClosingSettingsLeavesTheCaptureToTranscription)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    AppDelegate &app = makeApp();
    app.launch();
    if (GetParam().signedInFirst)
        signIn();
    app.commands().openSettings();
    SettingsWindow *window = app.commands().settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, TestEnvironment::windowExposeTimeoutMs));
    auto *page = qobject_cast<SettingsView *>(window->page());
    ASSERT_NE(page, nullptr);
    page->findChild<QPushButton *>(QStringLiteral("micTestButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return page->model().micTestStartedHere(); }));

    if (GetParam().start)
        GetParam().start(app);
    else
        signIn(); // through the settings card: the resume after a sign-in
    ASSERT_TRUE(waitUntil([&] { return app.transcriptionManager().isTranscribing(); }));
    EXPECT_EQ(page->model().micTestRow(), SettingsModel::MicTestRow::ListeningCaption);

    window->close();
    QTest::qWait(200); // a stop would have been asked for at the close
    EXPECT_TRUE(app.audioManager().isCapturing()) << "transcription lost its audio";
    EXPECT_TRUE(app.transcriptionManager().isTranscribing());
    app.transcriptionManager().stopTranscribing();
    runTask(app.audioManager().stopCapture());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MicTestTakeOver,
    ::testing::Values(
        TakeOverCase{"StartTranscribing", true, [](AppDelegate &app) { runTask(app.session().toggleTranscription()); }},
        // The automatic start found nobody signed in, so nothing transcribes until the sign-in.
        TakeOverCase{"SignInThroughTheCard", false, {}}),
    [](const ::testing::TestParamInfo<TakeOverCase> &info) { return std::string(info.param.name); });

// A mode an earlier version stored and this one no longer offers becomes
// realtime at launch; Settings shows what is stored and used.
class RetiredAsrMode : public ShellFixture, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(RetiredAsrMode, SettingsShowsTheRealtimeModeInUse)
{
    UserDefaults::standard().setValue(QStringLiteral("asrMode"), QString::fromLatin1(GetParam()));
    AppDelegate &app = makeApp();
    app.launch();
    EXPECT_EQ(app.transcriptionManager().transcriptionMode(), TranscriptionManager::TranscriptionMode::Realtime);
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("asrMode")), QStringLiteral("realtime"));

    app.commands().openSettings();
    auto *page = qobject_cast<SettingsView *>(app.commands().settingsWindow()->page());
    ASSERT_NE(page, nullptr);
    auto *realtime = page->findChild<QRadioButton *>(QStringLiteral("asrRealtime"));
    ASSERT_NE(realtime, nullptr);
    EXPECT_TRUE(realtime->isChecked());
    EXPECT_EQ(page->model().asrMode(), QStringLiteral("realtime"));
}

INSTANTIATE_TEST_SUITE_P(Modes, RetiredAsrMode, ::testing::Values("batch", "local"));

TEST_F(ShellFixture, OnboardingOpensUntilGetStarted)
{
    {
        AppDelegate &app = makeApp();
        app.launch();
        app.model().setIsOverlayVisible(true);
        ASSERT_TRUE(waitUntil([] { return openOnboarding() != nullptr; }));
        OnboardingView *onboarding = openOnboarding();
        EXPECT_EQ(onboarding->size(), QSize(520, 720));
        if (hasTestAudio()) {
            // The test server offers a microphone that is not a monitor.
            EXPECT_TRUE(waitUntil([&] { return onboarding->model().microphoneRow().granted; }));
        }
        onboarding->findChild<QPushButton *>(QStringLiteral("getStartedButton"))->click();
        EXPECT_TRUE(waitUntil([] { return openOnboarding() == nullptr; }));
        EXPECT_TRUE(UserDefaults::standard().boolValue(QStringLiteral("didCompleteOnboarding")));
        m_app.reset();
    }
    AppDelegate &again = makeApp();
    again.launch();
    again.model().setIsOverlayVisible(true);
    ASSERT_TRUE(waitUntil([&] { return again.overlayWindow() && again.overlayWindow()->isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(openOnboarding(), nullptr);
}

// At the size it opens at, and at its smallest, Welcome shows its "Learn
// more" link whole: in the window's visible part, as wide and as tall as its
// text (the page above it scrolls; the data notice stays by "Get Started").
TEST_F(ShellFixture, WelcomeShowsItsLearnMoreLinkWholeAtItsDefaultSize)
{
    AppDelegate &app = makeApp();
    app.launch();
    app.model().setIsOverlayVisible(true);
    ASSERT_TRUE(waitUntil([] { return openOnboarding() != nullptr; }));
    OnboardingView *onboarding = openOnboarding();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(onboarding, TestEnvironment::windowExposeTimeoutMs));
    auto *link = onboarding->findChild<QPushButton *>(QStringLiteral("learnMoreLink"));
    ASSERT_NE(link, nullptr);
    for (const QSize size : {onboarding->size(), onboarding->minimumSize()}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        onboarding->resize(size);
        ASSERT_TRUE(waitUntil([&] { return onboarding->size() == size; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (qEnvironmentVariableIsSet("KELVRIN_TEST_SCREENSHOT_DIR"))
            onboarding->grab().save(qEnvironmentVariable("KELVRIN_TEST_SCREENSHOT_DIR")
                                    + QStringLiteral("/welcome-%1.png").arg(size.height()));
        const QFontMetrics metrics(link->font());
        EXPECT_GE(link->width(), metrics.horizontalAdvance(link->text()));
        EXPECT_GE(link->height(), metrics.boundingRect(link->text()).height());
        EXPECT_EQ(link->visibleRegion().boundingRect(), link->rect())
            << "shows " << link->visibleRegion().boundingRect().height() << " of " << link->height()
            << " pixels' height";
    }
}
