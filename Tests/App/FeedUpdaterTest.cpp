#include "FeedUpdater.h"
#include "StandInServices.h"
#include "TestEnvironment.h"
#include "UpdateWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {

struct FeedCase
{
    const char *name;
    std::function<void(FakeUpdateFeedService &)> serve;
    // What the user's own check shows; a scheduled check shows only "release".
    QString userHeadline;
};

const QString kRelease = QStringLiteral("A new version of Kelvrin is available!");
const QString kUpToDate = QStringLiteral("You're up to date!");
const QString kError = QStringLiteral("Update Error!");

class FeedUpdaterTest : public ::testing::TestWithParam<FeedCase>
{
protected:
    void SetUp() override
    {
        m_services.setRecording(true);
        ASSERT_TRUE(m_services.listen());
        m_services.updateFeed()->setRelease(QStringLiteral("1.9"), QString(), QStringLiteral("https://kelvrin.com/dl"));
    }

    std::unique_ptr<FeedUpdater> makeUpdater(const QUrl &feed = {})
    {
        FeedUpdater::Hooks hooks;
        hooks.shouldDefer = [this] { return m_busy; };
        hooks.deferred = [this] { ++m_deferrals; };
        hooks.exclude = [this](QWidget *window) { m_excludedBeforeShow = !window->isVisible(); };
        hooks.openPage = [this](const QUrl &page) { m_opened.append(page); };
        auto updater = std::make_unique<FeedUpdater>(&m_network, *SoftwareVersion::parse(QStringLiteral("1.9")),
                                                     std::move(hooks));
        updater->setFeedAddress(feed.isEmpty() ? m_services.baseUrl().resolved(QUrl(FakeUpdateFeedService::path()))
                                               : feed);
        return updater;
    }

    bool runCheck(FeedUpdater &updater, const std::function<void()> &check)
    {
        QSignalSpy done(&updater, &FeedUpdater::checkCompleted);
        check();
        return done.wait(10000);
    }

    StandInServices m_services;
    QNetworkAccessManager m_network;
    bool m_busy = false;
    int m_deferrals = 0;
    bool m_excludedBeforeShow = false;
    QList<QUrl> m_opened;
};

TEST_P(FeedUpdaterTest, ScheduledAndUserChecks)
{
    const FeedCase &feed = GetParam();
    feed.serve(*m_services.updateFeed());

    auto scheduled = makeUpdater();
    ASSERT_TRUE(runCheck(*scheduled, [&] { scheduled->start(); }));
    const bool shows = feed.userHeadline == kRelease;
    EXPECT_EQ(scheduled->window() != nullptr && scheduled->window()->isVisible(), shows);

    auto asked = makeUpdater();
    ASSERT_TRUE(runCheck(*asked, [&] { asked->checkForUpdates(); }));
    ASSERT_NE(asked->window(), nullptr);
    EXPECT_TRUE(asked->window()->isVisible());
    EXPECT_TRUE(m_excludedBeforeShow);
    EXPECT_EQ(asked->window()->headline(), feed.userHeadline);
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, FeedUpdaterTest,
    ::testing::Values(
        FeedCase{"newer",
                 [](FakeUpdateFeedService &feed) {
                     feed.setRelease(QStringLiteral("1.10"), QStringLiteral("<b>Faster</b>"),
                                     QStringLiteral("https://kelvrin.com/download"));
                 },
                 kRelease},
        FeedCase{"same", [](FakeUpdateFeedService &) {}, kUpToDate},
        FeedCase{"older",
                 [](FakeUpdateFeedService &feed) {
                     feed.setRelease(QStringLiteral("1.8.9"), {}, QStringLiteral("https://kelvrin.com/download"));
                 },
                 kUpToDate},
        FeedCase{"malformed", [](FakeUpdateFeedService &feed) { feed.setRawBody("{\"version\": 1.10"); }, kError},
        FeedCase{"unreadableVersion",
                 [](FakeUpdateFeedService &feed) {
                     feed.setRelease(QStringLiteral("next"), {}, QStringLiteral("https://kelvrin.com/download"));
                 },
                 kError},
        FeedCase{"overOneMegabyte",
                 [](FakeUpdateFeedService &feed) {
                     feed.setRawBody("{\"version\":\"1.10\",\"downloadPage\":\"https://kelvrin.com/d\",\"notes\":\""
                                     + QByteArray(1024 * 1024, 'x') + "\"}");
                 },
                 kError},
        FeedCase{"plainHttpLink",
                 [](FakeUpdateFeedService &feed) {
                     feed.setRelease(QStringLiteral("1.10"), {}, QStringLiteral("http://kelvrin.com/download"));
                 },
                 kError},
        FeedCase{"javascriptLink",
                 [](FakeUpdateFeedService &feed) {
                     feed.setRelease(QStringLiteral("1.10"), {}, QStringLiteral("javascript:alert(1)"));
                 },
                 kError}),
    [](const ::testing::TestParamInfo<FeedCase> &info) { return std::string(info.param.name); });

TEST_F(FeedUpdaterTest, ReleaseShowsItsNotesAsPlainTextAndOpensItsPage)
{
    m_services.updateFeed()->setRelease(QStringLiteral("1.10"), QStringLiteral("<b>Faster</b> & calmer"),
                                        QStringLiteral("https://kelvrin.com/download"));
    auto updater = makeUpdater();
    ASSERT_TRUE(runCheck(*updater, [&] { updater->start(); }));
    UpdateWindow *window = updater->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->message().contains(QStringLiteral("Kelvrin 1.10 is now available — you have 1.9")));
    EXPECT_EQ(window->notes(), QStringLiteral("<b>Faster</b> & calmer"));
    ASSERT_TRUE(window->offersDownload());
    Q_EMIT window->downloadRequested(window->downloadPage());
    EXPECT_EQ(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://kelvrin.com/download"))});
}

// Without release notes the two texts stay together at the top of the window,
// and the notes of a release take the room when there are some.
TEST(UpdateWindowLayout, TextsStayTogetherAndNotesTakeTheRoom)
{
    UpdateWindow window;
    window.showUpToDate(QStringLiteral("0.1.0"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestEnvironment::windowExposeTimeoutMs));
    const auto labels = window.findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 2);
    // A window manager may still resize the window once it shows: the layout
    // is judged once it has settled.
    const auto gapAndOverflow = [&] {
        const QLabel *top = labels[0]->y() < labels[1]->y() ? labels[0] : labels[1];
        const QLabel *below = top == labels[0] ? labels[1] : labels[0];
        int overflow = 0;
        for (const QLabel *label : labels)
            overflow = std::max(overflow, label->height() - label->heightForWidth(label->width()));
        return std::pair(below->y() - (top->y() + top->height()), overflow);
    };
    EXPECT_TRUE(TestEnvironment::waitUntil([&] {
        const auto [gap, overflow] = gapAndOverflow();
        return gap <= 12 && overflow <= 4;
    })) << "the message follows the headline: gap " << gapAndOverflow().first << " px, a label "
        << gapAndOverflow().second << " px taller than its text";

    window.showRelease(QStringLiteral("0.2.0"), QStringLiteral("0.1.0"), QStringLiteral("Faster start."),
                       QUrl(QStringLiteral("https://example.com/download")));
    auto *notes = window.findChild<QPlainTextEdit *>();
    ASSERT_NE(notes, nullptr);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return notes->isVisible() && notes->height() > 140; }));
}

TEST_F(FeedUpdaterTest, UnreachableFeedShowsNothingUnlessAsked)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl address(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(closed.serverPort()));
    closed.close();

    auto scheduled = makeUpdater(address);
    ASSERT_TRUE(runCheck(*scheduled, [&] { scheduled->start(); }));
    EXPECT_EQ(scheduled->window(), nullptr);
    auto asked = makeUpdater(address);
    ASSERT_TRUE(runCheck(*asked, [&] { asked->checkForUpdates(); }));
    EXPECT_EQ(asked->window()->headline(), kError);
}

TEST_F(FeedUpdaterTest, ReleaseFoundDuringACallWaitsAndShowsOnce)
{
    m_services.updateFeed()->setRelease(QStringLiteral("1.10"), {}, QStringLiteral("https://kelvrin.com/download"));
    m_busy = true;
    auto updater = makeUpdater();
    ASSERT_TRUE(runCheck(*updater, [&] { updater->start(); }));
    EXPECT_EQ(m_deferrals, 1);
    EXPECT_EQ(updater->window(), nullptr);

    // The call is over: the deferred check shows it, once.
    m_busy = false;
    ASSERT_TRUE(runCheck(*updater, [&] { updater->checkForDeferredUpdate(); }));
    ASSERT_NE(updater->window(), nullptr);
    EXPECT_EQ(updater->window()->headline(), kRelease);
    ASSERT_TRUE(runCheck(*updater, [&] { updater->checkForDeferredUpdate(); }));
    EXPECT_EQ(QApplication::topLevelWidgets().count(updater->window()), 1);
}

TEST_F(FeedUpdaterTest, DeferredCheckFindingNothingShowsNothing)
{
    auto updater = makeUpdater();
    ASSERT_TRUE(runCheck(*updater, [&] { updater->checkForDeferredUpdate(); }));
    EXPECT_EQ(updater->window(), nullptr);
}

} // namespace

// Notes from the feed go into an editor only when it lays them out at once;
// otherwise the window says where to read them.
TEST(UpdateWindowLayout, NotesNoEditorLaysOutQuicklyPointToTheDownloadPage)
{
    UpdateWindow window;
    const QUrl page(QStringLiteral("https://kelvrin.example/download"));
    window.showRelease(QStringLiteral("2.0"), QStringLiteral("1.0"), QString(200000, u'w'), page);
    EXPECT_EQ(window.notes(), UpdateWindow::notesTooLongText());
    QString longNotes;
    for (int i = 0; i < 3000; ++i)
        longNotes += QStringLiteral("- Fixed issue %1 in the overlay and the transcript view\n").arg(i);
    window.showRelease(QStringLiteral("2.0"), QStringLiteral("1.0"), longNotes, page);
    EXPECT_EQ(window.notes(), longNotes);
}
