#include "AppModel.h"
#include "FakeUpdateFeedService.h"
#include "FeedUpdater.h"
#include "SessionControl.h"
#include "SettingsWindow.h"
#include "ShellCommands.h"
#include "ShellFixture.h"
#include "TestEnvironment.h"
#include "TranscriptionManager.h"
#include "X11Session.h"

#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

// What the X server says of a window: mapped and viewable, or not.
bool isViewable(WId window)
{
    const QString info = X11Session::run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)})
                             .value_or(QString());
    return info.contains(QStringLiteral("IsViewable"));
}

class PanicHideX11 : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        QString reason;
        if (!m_session.start(&reason))
            GTEST_SKIP() << reason.toStdString();
    }

    X11Session m_session;
    QNetworkAccessManager m_network;
};

// No Linux desktop keeps a window out of screen sharing, so the panic hide
// must take every window of the app off the screen, whoever opened it.
TEST_F(PanicHideX11, EveryWindowOfTheAppLeavesTheScreen)
{
    standIn().updateFeed()->setRelease(QStringLiteral("99.0"), QStringLiteral("notes"),
                                       QStringLiteral("https://kelvrin.com/dl"));
    FeedUpdater *feed = nullptr;
    AppDelegate &app = makeApp([&](AppDelegate::Options &options) {
        options.updaterFactory = [&](AppDelegate &delegate) {
            std::unique_ptr<Updater> updater = delegate.makeFeedUpdater(&m_network);
            feed = static_cast<FeedUpdater *>(updater.get());
            feed->setFeedAddress(standIn().baseUrl().resolved(QUrl(FakeUpdateFeedService::path())));
            return updater;
        };
    });
    app.launch();
    app.commands().setExec([](const QByteArray &, const QByteArrayList &) { return -1; });

    app.commands().openSettings();
    app.commands().addKnowledgeDocument();
    app.transcriptionManager().appendTranscript(QStringLiteral("hello"), QStringLiteral("Them"));
    app.commands().confirmAndRelaunch();
    QSignalSpy checked(feed, &FeedUpdater::checkCompleted);
    feed->checkForUpdates();
    ASSERT_TRUE(checked.wait(10000));

    const QList<std::pair<const char *, QWidget *>> windows{
        {"settings", app.commands().settingsWindow()},
        {"knowledge import", app.commands().fileDialog()},
        {"relaunch question", app.commands().relaunchAlert()},
        {"update window", feed->window()},
    };
    for (const auto &[name, window] : windows) {
        ASSERT_NE(window, nullptr) << name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, TestEnvironment::windowExposeTimeoutMs)) << name;
        ASSERT_TRUE(waitUntil([&] { return isViewable(window->winId()); })) << name;
    }

    runTask(app.session().panicHide());
    for (const auto &[name, window] : windows) {
        EXPECT_FALSE(window->isVisible()) << name;
        EXPECT_TRUE(waitUntil([&] { return !isViewable(window->winId()); }, std::chrono::seconds(3)))
            << name << " is still on screen";
    }

    // Kept, not closed: the command brings its window back.
    app.transcriptionManager().appendTranscript(QStringLiteral("again"), QStringLiteral("Them"));
    app.commands().confirmAndRelaunch();
    EXPECT_TRUE(app.commands().relaunchAlert()->isVisible());
}

} // namespace
