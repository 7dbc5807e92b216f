#include "AppModel.h"
#include "FakeUpdateFeedService.h"
#include "FeedUpdater.h"
#include "SessionControl.h"
#include "SettingsWindow.h"
#include "ShellCommands.h"
#include "ShellX11Fixture.h"
#include "TestEnvironment.h"
#include "TranscriptionManager.h"
#include "UpdateWindow.h"
#include "X11Session.h"

#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

class PanicHideX11 : public ShellX11Fixture
{
protected:
    // The app with a feed updater that reads the stand-in's feed.
    AppDelegate &makeAppReadingTheStandInsFeed(FeedUpdater *&feed)
    {
        return makeApp([&](AppDelegate::Options &options) {
            options.updaterFactory = [&](AppDelegate &delegate) {
                std::unique_ptr<Updater> updater = delegate.makeFeedUpdater(&m_network);
                feed = static_cast<FeedUpdater *>(updater.get());
                feed->setFeedAddress(standIn().baseUrl().resolved(QUrl(FakeUpdateFeedService::path())));
                return updater;
            };
        });
    }

    QNetworkAccessManager m_network;
};

// No Linux desktop keeps a window out of screen sharing, so the panic hide
// must take every window of the app off the screen, whoever opened it.
TEST_F(PanicHideX11, EveryWindowOfTheAppLeavesTheScreen)
{
    standIn().updateFeed()->setRelease(QStringLiteral("99.0"), QStringLiteral("notes"),
                                       QStringLiteral("https://kelvrin.com/dl"));
    FeedUpdater *feed = nullptr;
    AppDelegate &app = makeAppReadingTheStandInsFeed(feed);
    app.launch();
    app.commands().setExec([](const QByteArray &, const QByteArrayList &) { return -1; });

    app.commands().openSettings();
    QSignalSpy checked(feed, &FeedUpdater::checkCompleted);
    feed->checkForUpdates();
    ASSERT_TRUE(checked.wait(10000));
    app.commands().addKnowledgeDocument();
    // Asked for while the chooser is open: it waits for the chooser to close.
    app.transcriptionManager().appendTranscript(QStringLiteral("hello"), QStringLiteral("Them"));
    app.commands().confirmAndRelaunch();

    const QList<std::pair<const char *, QWidget *>> windows{
        {"settings", app.commands().settingsWindow()},
        {"update window", feed->window()},
        {"knowledge import", app.commands().fileDialog()},
    };
    for (const auto &[name, window] : windows) {
        ASSERT_NE(window, nullptr) << name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, TestEnvironment::windowExposeTimeoutMs)) << name;
        ASSERT_TRUE(waitUntil([&] { return X11Session::isViewable(window->winId()); })) << name;
    }
    QWidget *relaunch = app.commands().relaunchAlert();
    ASSERT_NE(relaunch, nullptr);
    EXPECT_FALSE(relaunch->isVisible());

    runTask(app.session().panicHide());
    for (const auto &[name, window] : windows) {
        EXPECT_FALSE(window->isVisible()) << name;
        EXPECT_TRUE(waitUntil([&] { return !X11Session::isViewable(window->winId()); }, std::chrono::seconds(3)))
            << name << " is still on screen";
    }
    // The chooser's going does not let the waiting question up in the panic.
    QCoreApplication::processEvents();
    EXPECT_FALSE(relaunch->isVisible());

    // Kept, not closed: the command brings its window back.
    app.transcriptionManager().appendTranscript(QStringLiteral("again"), QStringLiteral("Them"));
    app.commands().confirmAndRelaunch();
    EXPECT_TRUE(app.commands().relaunchAlert()->isVisible());
}

// A window that waited for another modal one, asked for again after the
// panic hid that one, comes up: the user's asking is not held.
TEST_F(PanicHideX11, AWindowThatWaitedComesUpWhenAskedForAgainAfterThePanic)
{
    AppDelegate &app = makeApp();
    app.launch();
    app.commands().setExec([](const QByteArray &, const QByteArrayList &) { return -1; });
    app.transcriptionManager().appendTranscript(QStringLiteral("hello"), QStringLiteral("Them"));
    app.commands().confirmAndRelaunch();
    QWidget *relaunch = app.commands().relaunchAlert();
    ASSERT_NE(relaunch, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(relaunch, TestEnvironment::windowExposeTimeoutMs));
    app.commands().addKnowledgeDocument();
    QWidget *chooser = app.commands().fileDialog();
    ASSERT_NE(chooser, nullptr);
    EXPECT_FALSE(chooser->isVisible()) << "it waits for the question";

    runTask(app.session().panicHide());
    EXPECT_FALSE(relaunch->isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(chooser->isVisible());

    app.commands().addKnowledgeDocument();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(chooser, TestEnvironment::windowExposeTimeoutMs));
}

// What a late answer to an update check is, and how the check was started.
struct LateAnswer
{
    const char *name;
    std::function<void(FakeUpdateFeedService &)> serve;
    bool userAsked;
    QString headline;
};

class PanicLateAnswer : public PanicHideX11, public ::testing::WithParamInterface<LateAnswer>
{
};

// An answer that comes after the panic hide waits off the screen until the
// user shows the app again, then shows once.
TEST_P(PanicLateAnswer, WaitsUntilTheAppIsShownAgain)
{
    standIn().updateFeed()->setRelease(FeedUpdater::applicationVersion().text(), QString(),
                                       QStringLiteral("https://kelvrin.com/dl"));
    FeedUpdater *feed = nullptr;
    AppDelegate &app = makeAppReadingTheStandInsFeed(feed);
    // The launch's own check finds nothing new.
    ASSERT_TRUE(waitUntil([&] { return feed->checksCompleted() == 1; }));
    app.launch();
    GetParam().serve(*standIn().updateFeed());

    // The answer can only come through the event loop, after the panic.
    QSignalSpy checked(feed, &FeedUpdater::checkCompleted);
    if (GetParam().userAsked)
        feed->checkForUpdates();
    else
        feed->checkForDeferredUpdate();
    app.session().panicHide();
    ASSERT_TRUE(app.model().isPanicked());
    ASSERT_TRUE(checked.wait(10000));

    UpdateWindow *window = feed->window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible()) << "shown while panicked";
    EXPECT_FALSE(X11Session::isViewable(window->winId())) << "on screen while panicked";
    EXPECT_EQ(window->headline(), GetParam().headline);

    // Showing the overlay ends the panic: the answer comes up.
    app.model().setIsOverlayVisible(true);
    EXPECT_TRUE(waitUntil([&] { return window->isVisible() && X11Session::isViewable(window->winId()); }));
}

INSTANTIATE_TEST_SUITE_P(
    UpdateChecks, PanicLateAnswer,
    ::testing::Values(
        LateAnswer{"UserCheckFindsARelease",
                   [](FakeUpdateFeedService &feed) {
                       feed.setRelease(QStringLiteral("99.0"), QStringLiteral("notes"),
                                       QStringLiteral("https://kelvrin.com/dl"));
                   },
                   true, QStringLiteral("A new version of Kelvrin is available!")},
        LateAnswer{"UserCheckIsUpToDate",
                   [](FakeUpdateFeedService &feed) {
                       feed.setRelease(QStringLiteral("0.0.1"), QString(), QStringLiteral("https://kelvrin.com/dl"));
                   },
                   true, QStringLiteral("You're up to date!")},
        LateAnswer{"UserCheckFails", [](FakeUpdateFeedService &feed) { feed.setRawBody("not a feed"); }, true,
                   QStringLiteral("Update Error!")},
        LateAnswer{"CheckAfterADeferralFindsARelease",
                   [](FakeUpdateFeedService &feed) {
                       feed.setRelease(QStringLiteral("99.0"), QStringLiteral("notes"),
                                       QStringLiteral("https://kelvrin.com/dl"));
                   },
                   false, QStringLiteral("A new version of Kelvrin is available!")}),
    [](const ::testing::TestParamInfo<LateAnswer> &info) { return std::string(info.param.name); });

} // namespace
