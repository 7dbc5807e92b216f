#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "FeedUpdater.h"
#include "SessionControl.h"
#include "ShellFixture.h"
#include "TestEnvironment.h"
#include "UpdateWindow.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QSignalSpy>

using namespace std::chrono_literals;
using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

// The app as main() wires its release notifier, reading the stand-in's feed.
class UpdateDuringACall : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        feed().setRelease(FeedUpdater::applicationVersion().text(), QString(), QStringLiteral("https://kelvrin.com/dl"));
    }

    static FakeUpdateFeedService &feed() { return *standIn().updateFeed(); }

    AppDelegate &makeAppWithFeed()
    {
        AppDelegate &app = makeApp([this](AppDelegate::Options &options) {
            options.updater.reset();
            options.updaterFactory = [this](AppDelegate &delegate) {
                auto updater = delegate.makeFeedUpdater(&m_network);
                m_feedUpdater = static_cast<FeedUpdater *>(updater.get());
                m_feedUpdater->setFeedAddress(standIn().baseUrl().resolved(QUrl(FakeUpdateFeedService::path())));
                m_completed = std::make_unique<QSignalSpy>(m_feedUpdater, &FeedUpdater::checkCompleted);
                return updater;
            };
        });
        app.launch();
        return app;
    }

    // Runs one scheduled check (start() runs the launch's one) and waits for its answer.
    bool scheduledCheck()
    {
        const qsizetype before = m_completed->count();
        m_feedUpdater->start();
        return waitUntil([&] { return m_completed->count() == before + 1; }, 10s);
    }

    // Lets the observation loops run on everything changed so far.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    int visibleUpdateWindows() const
    {
        int count = 0;
        for (QWidget *window : QApplication::topLevelWidgets())
            count += qobject_cast<UpdateWindow *>(window) && window->isVisible() ? 1 : 0;
        return count;
    }

    QNetworkAccessManager m_network;
    FeedUpdater *m_feedUpdater = nullptr;
    std::unique_ptr<QSignalSpy> m_completed;
};

TEST_F(UpdateDuringACall, AReleaseFoundWhileListeningShowsOnceAfterStopListeningAndNeverWhilePanicked)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    AppDelegate &app = makeAppWithFeed();
    // The launch's own check finds nothing new and shows nothing.
    ASSERT_TRUE(waitUntil([&] { return m_completed->count() == 1; }, 10s));
    EXPECT_EQ(m_feedUpdater->window(), nullptr);

    // Found while listening: put off.
    runTask(app.session().toggleAudioCapture());
    ASSERT_TRUE(app.audioManager().isCapturing());
    feed().setRelease(QStringLiteral("99.0"), QStringLiteral("Faster hot keys."), QStringLiteral("https://kelvrin.com/dl"));
    ASSERT_TRUE(scheduledCheck());
    EXPECT_TRUE(app.hasDeferredScheduledUpdate());
    EXPECT_EQ(m_feedUpdater->window(), nullptr);

    // The panic ends the listening, but nothing shows while everything is hidden,
    // nor does a scheduled check made meanwhile.
    runTask(app.session().panicHide());
    ASSERT_FALSE(app.audioManager().isCapturing());
    settle();
    EXPECT_TRUE(app.hasDeferredScheduledUpdate()) << "no deferred check while panicked";
    ASSERT_TRUE(scheduledCheck());
    EXPECT_EQ(m_feedUpdater->window(), nullptr);
    EXPECT_EQ(visibleUpdateWindows(), 0);

    // Showing the overlay ends the panic: the release shows, once.
    int completed = m_feedUpdater->checksCompleted();
    app.model().setIsOverlayVisible(true);
    ASSERT_TRUE(waitUntil([&] { return m_feedUpdater->window() && m_feedUpdater->window()->isVisible(); }, 10s));
    EXPECT_EQ(m_feedUpdater->window()->headline(), QStringLiteral("A new version of Kelvrin is available!"));
    EXPECT_EQ(m_feedUpdater->checksCompleted(), completed + 1);
    EXPECT_FALSE(app.hasDeferredScheduledUpdate());
    m_feedUpdater->window()->close();

    // Found again in the next call: it waits for Stop Listening, then shows once.
    runTask(app.session().toggleAudioCapture());
    ASSERT_TRUE(app.audioManager().isCapturing());
    ASSERT_TRUE(scheduledCheck());
    settle();
    EXPECT_EQ(visibleUpdateWindows(), 0) << "still listening";
    completed = m_feedUpdater->checksCompleted();
    runTask(app.session().toggleAudioCapture());
    ASSERT_FALSE(app.audioManager().isCapturing());
    ASSERT_TRUE(waitUntil([&] { return m_feedUpdater->window()->isVisible(); }, 10s));
    EXPECT_EQ(m_feedUpdater->checksCompleted(), completed + 1);

    // Another call without a find: stopping it asks nothing and shows nothing new.
    runTask(app.session().toggleAudioCapture());
    runTask(app.session().toggleAudioCapture());
    settle();
    EXPECT_EQ(m_feedUpdater->checksCompleted(), completed + 1);
    EXPECT_EQ(visibleUpdateWindows(), 1);
}

} // namespace
