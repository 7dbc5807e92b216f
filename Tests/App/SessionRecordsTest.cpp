#include "Account.h"
#include "AdviceArea.h"
#include "AccountNotifier.h"
#include "AdvisoryManager.h"
#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "AudioCaptureTexts.h"
#include "DatabaseManager.h"
#include "ExpandedPanelView.h"
#include "LiveTranscriptView.h"
#include "MarkdownView.h"
#include "OverlayView.h"
#include "OverlayWindow.h"
#include "PulseAudioBackend.h"
#include "SessionControl.h"
#include "ShellFixture.h"
#include "ShellMenuBuilder.h"
#include "TestAudioServer.h"
#include "TestEnvironment.h"
#include "TranscriptionManager.h"
#include "TrayController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;
using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

class SessionRecords : public ShellFixture
{
protected:
    // Signed in and listening, with the other side's speech turned into lines.
    void listenUntilLines(AppDelegate &app, const QStringList &said, const TestAudioServer *server = nullptr)
    {
        TranscriptionManager &transcription = app.transcriptionManager();
        runTask(app.session().toggleAudioCapture());
        ASSERT_TRUE(app.audioManager().isCapturing());
        ASSERT_TRUE(waitUntil([&] {
            return transcription.realtimeService()->connectionState().isConnected()
                && transcription.systemRealtimeService()->connectionState().isConnected();
        }));
        hearLines(app, said, server);
    }

    // The other side says more; waits until it is in the transcript.
    void hearLines(AppDelegate &app, const QStringList &said, const TestAudioServer *server = nullptr)
    {
        TranscriptionManager &transcription = app.transcriptionManager();
        const qsizetype before = transcription.transcriptLines().size();
        for (const QString &text : said)
            standIn().realtime()->enqueueSegment({{text.left(6)}, text, false});
        playSpeech(said.join(QLatin1Char(' ')), server ? server->serverString() : QString());
        ASSERT_TRUE(waitUntil([&] { return transcription.transcriptLines().size() >= before + said.size(); }, 20s))
            << transcription.transcriptLines().join(QLatin1Char('\n')).toStdString();
    }

    QList<MeetingRecord> records(AppDelegate &app)
    {
        QList<MeetingRecord> result;
        for (const MeetingRecordSummary &summary : app.database().loadMeetingRecordSummaries())
            result.append(*app.database().loadMeetingRecord(summary.id));
        return result;
    }
};

} // namespace

TEST_F(SessionRecords, StopListeningStoresTheMinutesOrAtLeastTheTranscriptInTheStoreFile)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    AppDelegate &app = makeApp([](AppDelegate::Options &options) { options.advisoryIdleTimeout = 1500ms; });
    app.launch();
    signIn();

    struct Case
    {
        const char *name;
        std::optional<FakeChatService::Answer> answer; // none: the stand-in's default reply
        QString minutes; // empty: none stored; else what the stored minutes hold
    };
    const Case cases[] = {
        // The stand-in's minutes name the call's last line.
        {"minutes streamed", std::nullopt, QStringLiteral("What is your budget?")},
        {"backend refuses", FakeChatService::Answer::error(400, R"({"error":{"message":"bad"}})"), QString()},
        {"stream held open", FakeChatService::Answer::stallAfter({QStringLiteral("Half a")}), QString()},
    };
    int expectedRecords = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        listenUntilLines(app, {QStringLiteral("Thanks for joining today."), QStringLiteral("What is your budget?")});
        if (c.answer)
            standIn().chat()->enqueue(*c.answer);
        const QString transcript = app.transcriptionManager().getFullTranscriptWithSpeakers();
        runTask(app.session().toggleAudioCapture(), 20s);
        EXPECT_FALSE(app.audioManager().isCapturing());
        EXPECT_FALSE(app.transcriptionManager().isTranscribing());
        ++expectedRecords;
        const QList<MeetingRecord> stored = records(app);
        ASSERT_EQ(stored.size(), expectedRecords);
        const MeetingRecord &newest = *std::max_element(stored.begin(), stored.end(), [](const auto &a, const auto &b) {
            return a.createdAt < b.createdAt;
        });
        if (c.minutes.isEmpty()) {
            EXPECT_EQ(newest.minutes, QString());
        } else {
            EXPECT_TRUE(newest.minutes.startsWith(QLatin1String("## Meeting minutes"))) << newest.minutes.toStdString();
            EXPECT_TRUE(newest.minutes.contains(c.minutes)) << newest.minutes.toStdString();
        }
        EXPECT_EQ(newest.transcript, transcript) << "the transcript is never lost";
        EXPECT_TRUE(newest.title.startsWith(QStringLiteral("Call — ")));
        if (!c.minutes.isEmpty()) {
            EXPECT_EQ(app.model().meetingMinutes(), app.model().advisoryText());
        }
    }

    // Nothing starts again by itself after the stop.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    QTest::qWait(100);
    EXPECT_FALSE(app.audioManager().isCapturing());

    // The rows are in the file, not only in this connection.
    ASSERT_FALSE(app.database().isPersistenceDegraded());
    DatabaseManager reopened(m_databasePath);
    EXPECT_EQ(reopened.loadMeetingRecordSummaries().size(), expectedRecords);
}

// The minutes hot key pressed while Stop Listening streams the call's minutes
// replaces that stream: the newer minutes answer for the call, which keeps
// one record (not the transcript alone beside the minutes).
TEST_F(SessionRecords, MinutesAskedForWhileStopListeningStreamsGiveTheCallOneRecord)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    AppDelegate &app = makeApp();
    app.launch();
    signIn();
    runTask(app.session().toggleAudioCapture());
    ASSERT_TRUE(app.audioManager().isCapturing());
    app.transcriptionManager().appendTranscript(QStringLiteral("What is your budget?"), QStringLiteral("Them"));
    const QString transcript = app.transcriptionManager().getFullTranscriptWithSpeakers();
    ASSERT_FALSE(transcript.isEmpty());

    standIn().chat()->enqueue(FakeChatService::Answer::stallAfter({QStringLiteral("Half")}));
    standIn().chat()->enqueue(
        FakeChatService::Answer::deltas({QStringLiteral("## Minutes\n"), QStringLiteral("- Budget asked")}));
    bool stopped = false;
    // Kept in a variable: the coroutine refers to the lambda's captures.
    auto runStop = [&]() -> QCoro::Task<void> {
        co_await app.session().toggleAudioCapture();
        stopped = true;
    };
    auto stop = runStop();
    ASSERT_TRUE(waitUntil([&] { return app.model().advisoryText() == QStringLiteral("Half"); }, 20s));
    runTask(app.session().generateMeetingSummary(), 20s);
    ASSERT_TRUE(waitUntil([&] { return stopped; }, 20s));
    EXPECT_FALSE(app.audioManager().isCapturing());

    const QList<MeetingRecord> stored = records(app);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().minutes, QStringLiteral("## Minutes\n- Budget asked"));
    EXPECT_EQ(stored.first().transcript, transcript);
    EXPECT_EQ(app.model().meetingMinutes(), QStringLiteral("## Minutes\n- Budget asked"));
}

// Stop Listening keeps the call in the history at once, before its minutes
// come (a quit meanwhile loses nothing), and Start Listening while those
// minutes are written starts the next call; the minutes then join the first
// call's record.
TEST_F(SessionRecords, StopListeningKeepsTheCallAtOnceAndTheNextCallStartsWhileItsMinutesAreWritten)
{
    AppDelegate &app = makeApp();
    app.launch();
    signIn();
    SessionControl &session = app.session();
    runTask(session.toggleAudioCapture());
    ASSERT_TRUE(app.audioManager().isCapturing());
    app.transcriptionManager().appendTranscript(QStringLiteral("What is your budget?"), QStringLiteral("Them"));
    const QString transcript = app.transcriptionManager().getFullTranscriptWithSpeakers();
    // Minutes that take a while to come.
    standIn().chat()->enqueue(FakeChatService::Answer::deltas({QStringLiteral("## Minutes\n- Budget asked")}, 3s));
    bool stopped = false;
    // Kept in a variable: the coroutine refers to the lambda's captures.
    auto runStop = [&]() -> QCoro::Task<void> {
        co_await session.toggleAudioCapture();
        stopped = true;
    };
    auto stop = runStop();
    ASSERT_TRUE(waitUntil([&] { return app.advisoryManager().isGenerating(); }, 20s));
    QList<MeetingRecord> stored = records(app);
    ASSERT_EQ(stored.size(), 1) << "the call is in the history before its minutes";
    const MeetingRecord call = stored.first();
    EXPECT_EQ(call.transcript, transcript);
    EXPECT_EQ(call.minutes, QString());

    runTask(session.toggleAudioCapture());
    ASSERT_TRUE(app.advisoryManager().isGenerating()) << "the minutes came before the start: nothing was tried";
    EXPECT_TRUE(app.audioManager().isCapturing()) << "Start Listening during the minutes did nothing";
    EXPECT_TRUE(app.transcriptionManager().transcriptLines().isEmpty()) << "the next call starts afresh";
    app.transcriptionManager().appendTranscript(QStringLiteral("Shall we begin?"), QStringLiteral("Them"));

    ASSERT_TRUE(waitUntil([&] { return stopped; }, 20s));
    stored = records(app);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().id, call.id);
    EXPECT_EQ(stored.first().minutes, QStringLiteral("## Minutes\n- Budget asked"));
    EXPECT_EQ(stored.first().transcript, transcript);
    EXPECT_TRUE(app.audioManager().isCapturing());
}

// The minutes that Stop Listening writes are an answer the user asked for:
// they show in the advice area, so a transcript open over it closes as they
// start, whichever way the stop came (here the app's menu).
TEST_F(SessionRecords, StopListeningClosesAnOpenTranscriptSoTheMinutesShow)
{
    AppDelegate &app = makeApp();
    app.launch();
    signIn();
    AppModel &model = app.model();
    model.setIsOverlayVisible(true);
    model.setOverlayMode(OverlayMode::expanded);
    auto *overlay = qobject_cast<OverlayView *>(app.overlayWindow()->contentWidget());
    ASSERT_NE(overlay, nullptr);
    ExpandedPanelView *panel = overlay->expanded();
    runTask(app.session().toggleAudioCapture());
    ASSERT_TRUE(app.audioManager().isCapturing());
    app.transcriptionManager().appendTranscript(QStringLiteral("What is your budget?"), QStringLiteral("Them"));
    standIn().chat()->enqueue(
        FakeChatService::Answer::deltas({QStringLiteral("## Minutes\n"), QStringLiteral("- Budget asked")}));
    model.setIsTranscriptPanelVisible(true);
    ASSERT_TRUE(waitUntil([&] { return panel->transcriptView()->isVisibleTo(panel); }));

    QMenu *menu = app.tray()->menu();
    Q_EMIT menu->aboutToShow();
    QAction *stop = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == QStringLiteral("Stop Listening"))
            stop = action;
    }
    ASSERT_NE(stop, nullptr);
    stop->trigger();
    ASSERT_TRUE(waitUntil([&] { return app.model().meetingMinutes() == QStringLiteral("## Minutes\n- Budget asked"); }, 20s));
    EXPECT_FALSE(app.audioManager().isCapturing());
    EXPECT_FALSE(model.isTranscriptPanelVisible());
    EXPECT_FALSE(panel->transcriptView()->isVisibleTo(panel));
    MarkdownView *document = panel->adviceArea()->document();
    ASSERT_TRUE(waitUntil([&] { return document->isVisibleTo(panel); }));
    EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("Budget asked"))) << document->toPlainText().toStdString();
}

// Minutes asked for again after the call's record was stored, over the same
// transcript and account, are that call's: the hot key and the overlay's
// button replace its minutes (a failed request leaves them), whether the stop
// stored minutes or the transcript alone. A transcript that grew since, or
// another account, gets a record of its own.
TEST_F(SessionRecords, MinutesAskedForAgainOverAnUnchangedCallUpdateItsRecord)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    AppDelegate &app = makeApp();
    app.launch();
    signIn();
    app.model().setIsOverlayVisible(true);
    app.model().setOverlayMode(OverlayMode::expanded);
    ASSERT_TRUE(waitUntil([&] { return app.overlayWindow() && app.overlayWindow()->isVisible(); }));
    auto *button = app.overlayWindow()->findChild<QAbstractButton *>(QStringLiteral("minutesButton"));
    ASSERT_TRUE(button);

    const auto minutes = [](const char *text) {
        return FakeChatService::Answer::deltas({QStringLiteral("## Minutes\n"), QString::fromUtf8(text)});
    };
    const auto failed = [] { return FakeChatService::Answer::error(400, R"({"error":{"message":"bad"}})"); };
    // Each way of asking runs one minutes request to its end.
    const auto byHotKey = [&] { runTask(app.session().generateMeetingSummary(), 20s); };
    const auto byButton = [&] {
        QSignalSpy generating(&app.advisoryManager(), &AdvisoryManager::isGeneratingChanged);
        button->click();
        ASSERT_TRUE(waitUntil([&] { return generating.count() >= 2 && !app.advisoryManager().isGenerating(); }, 20s));
        // The record is kept right after the stream, in the same turn.
        QCoreApplication::processEvents();
    };
    const auto stopListening = [&](const QString &line) {
        runTask(app.session().toggleAudioCapture());
        ASSERT_TRUE(app.audioManager().isCapturing());
        app.transcriptionManager().appendTranscript(line, QStringLiteral("Them"));
        runTask(app.session().toggleAudioCapture(), 20s);
        ASSERT_FALSE(app.audioManager().isCapturing());
    };

    struct Step
    {
        const char *name;
        std::function<void()> act;
        FakeChatService::Answer answer;
        QString minutes; // of the call's record afterwards
    };
    for (const bool stopGotMinutes : {true, false}) {
        SCOPED_TRACE(stopGotMinutes ? "the stop stored minutes" : "the stop stored the transcript alone");
        app.database().purgeAllMeetingRecords();
        standIn().chat()->enqueue(stopGotMinutes ? minutes("- From the stop") : failed());
        stopListening(QStringLiteral("What is your budget?"));
        const QList<MeetingRecord> afterStop = records(app);
        ASSERT_EQ(afterStop.size(), 1);
        const MeetingRecord call = afterStop.first();
        EXPECT_EQ(call.minutes, stopGotMinutes ? QStringLiteral("## Minutes\n- From the stop") : QString());

        const Step steps[] = {
            {"hot key", byHotKey, minutes("- Hot key"), QStringLiteral("## Minutes\n- Hot key")},
            {"overlay button", byButton, minutes("- Button"), QStringLiteral("## Minutes\n- Button")},
            {"failed request", byHotKey, failed(), QStringLiteral("## Minutes\n- Button")},
        };
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            standIn().chat()->enqueue(step.answer);
            step.act();
            const QList<MeetingRecord> stored = records(app);
            ASSERT_EQ(stored.size(), 1) << "the same call keeps one record";
            EXPECT_EQ(stored.first().id, call.id);
            EXPECT_EQ(stored.first().minutes, step.minutes);
            EXPECT_EQ(stored.first().transcript, call.transcript);
            EXPECT_EQ(stored.first().title, call.title);
            EXPECT_EQ(stored.first().createdAt, call.createdAt);
        }
    }

    // The transcript grew after its minutes: a new record, which later
    // requests over that transcript update in turn.
    app.transcriptionManager().appendTranscript(QStringLiteral("And the timeline?"), QStringLiteral("Them"));
    standIn().chat()->enqueue(minutes("- Grown"));
    byHotKey();
    standIn().chat()->enqueue(minutes("- Grown again"));
    byButton();
    QList<MeetingRecord> stored = records(app);
    ASSERT_EQ(stored.size(), 2);
    std::sort(stored.begin(), stored.end(), [](const auto &a, const auto &b) { return a.createdAt < b.createdAt; });
    EXPECT_EQ(stored.at(0).minutes, QStringLiteral("## Minutes\n- Button"));
    EXPECT_EQ(stored.at(1).minutes, QStringLiteral("## Minutes\n- Grown again"));
    EXPECT_EQ(stored.at(1).transcript, app.transcriptionManager().getFullTranscriptWithSpeakers());

    // The same transcript under another account is that account's record.
    const QString transcript = app.transcriptionManager().getFullTranscriptWithSpeakers();
    const QString grace = QStringLiteral("grace@example.com");
    standIn().auth()->addAccount(grace);
    Account::provider().logOut();
    runTask(Account::provider().sendLoginCode(grace));
    runTask(Account::provider().logIn(grace, code()));
    AccountNotifier::instance().postDidSignIn();
    ASSERT_EQ(app.transcriptionManager().getFullTranscriptWithSpeakers(), transcript);
    standIn().chat()->enqueue(minutes("- Grace's"));
    byHotKey();
    const QList<MeetingRecord> graces = records(app);
    ASSERT_EQ(graces.size(), 1);
    EXPECT_EQ(graces.first().minutes, QStringLiteral("## Minutes\n- Grace's"));
    Account::provider().logOut();
    signIn();
    stored = records(app);
    ASSERT_EQ(stored.size(), 2);
    for (const MeetingRecord &record : stored)
        EXPECT_NE(record.minutes, QStringLiteral("## Minutes\n- Grace's"));
}

// A record belongs to the account signed in when its minutes were asked for:
// minutes that finish after a sign-out go to that account's history, not to
// the signed-out one, and do not become the signed-out state's minutes.
TEST_F(SessionRecords, MinutesFinishingAfterASignOutStayWithTheAccountThatAskedForThem)
{
    AppDelegate &app = makeApp();
    app.launch();
    signIn();
    app.transcriptionManager().appendTranscript(QStringLiteral("What is your budget?"), QStringLiteral("Them"));
    standIn().chat()->enqueue(FakeChatService::Answer::deltas(
        {QStringLiteral("## Minutes\n"), QStringLiteral("- Budget asked")}, 400ms));
    bool done = false;
    auto runMinutes = [&]() -> QCoro::Task<void> {
        co_await app.session().generateMeetingSummary();
        done = true;
    };
    auto minutes = runMinutes();
    ASSERT_TRUE(waitUntil([&] { return app.model().advisoryText().startsWith(QStringLiteral("## Minutes")); }, 20s));
    Account::provider().logOut();
    ASSERT_FALSE(Account::currentPrincipalId());
    ASSERT_TRUE(waitUntil([&] { return done; }, 20s));
    ASSERT_TRUE(app.advisoryManager().lastAdvisoryStreamSucceeded());

    EXPECT_TRUE(app.database().loadMeetingRecordSummaries().isEmpty()) << "nothing in the signed-out history";
    EXPECT_TRUE(app.model().meetingMinutes().isEmpty());

    signIn();
    const QList<MeetingRecord> stored = records(app);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().minutes, QStringLiteral("## Minutes\n- Budget asked"));
}

TEST_F(SessionRecords, PanicWhileListeningWipesTheLiveSessionAndNoLineArrivesAfterIt)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    AppDelegate &app = makeApp();
    app.launch();
    signIn();
    AppModel &model = app.model();
    model.setIsOverlayVisible(true);
    model.setJobDescription(QStringLiteral("Staff security engineer"));
    model.setMeetingMinutes(QStringLiteral("Earlier minutes"));
    listenUntilLines(app, {QStringLiteral("Welcome to the interview."), QStringLiteral("How do you handle incidents?")});
    model.setAdvisoryText(QStringLiteral("Lead with the runbook."));
    model.setRealtimeAdvisoryText(QStringLiteral("Mention the on-call rota."));
    model.setDetectedQuestion(QStringLiteral("How do you handle incidents?"));
    // A notice can name the user's file.
    model.showAdvisoryNotice(QStringLiteral("Added \u2018salary-notes\u2019 to your knowledge base."), AdvisoryNotice::result);
    model.setIsTranscriptPanelVisible(true);
    model.setIsClickThrough(true);
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    ASSERT_TRUE(waitUntil([&] { return app.overlayWindow()->isVisible(); }));

    // More speech is playing while the panic happens.
    standIn().realtime()->enqueueSegment({{QStringLiteral("After")}, QStringLiteral("After the panic."), false});
    playSpeech(QStringLiteral("This sentence keeps playing after the panic hide has happened."));
    const int token = model.panicToken();
    runTask(app.session().panicHide());

    EXPECT_TRUE(model.isPanicked());
    EXPECT_EQ(model.panicToken(), token + 1);
    EXPECT_FALSE(model.isOverlayVisible());
    EXPECT_FALSE(model.isClickThrough());
    for (const QString &field : {model.advisoryText(), model.advisoryNoticeText(), model.realtimeAdvisoryText(),
                                 model.followUpText(), model.inputText(), model.detectedQuestion(),
                                 model.coachingGuidance(), model.depthSuggestionReason()})
        EXPECT_TRUE(field.isEmpty()) << field.toStdString();
    EXPECT_EQ(model.advisoryNotice(), AdvisoryNotice::none);
    EXPECT_FALSE(model.lastAdvisoryMode());
    EXPECT_FALSE(model.isTranscriptPanelVisible());
    EXPECT_TRUE(app.transcriptionManager().transcriptLines().isEmpty());
    EXPECT_TRUE(app.transcriptionManager().speakerRegistry().clusters().isEmpty());
    const auto buffers = app.audioManager().getChannelBuffers();
    EXPECT_TRUE(buffers.mic.empty() && buffers.sys.empty());
    EXPECT_FALSE(app.audioManager().isCapturing());
    EXPECT_EQ(model.jobDescription(), QStringLiteral("Staff security engineer"));
    EXPECT_EQ(model.meetingMinutes(), QStringLiteral("Earlier minutes"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    ASSERT_TRUE(waitUntil([&] { return !app.overlayWindow()->isVisible(); }));
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();

    // Every trace of the call goes: nothing of it is written to the history.
    EXPECT_TRUE(records(app).isEmpty());

    // Speech goes on; no line arrives.
    QSignalSpy lines(&app.transcriptionManager(), &TranscriptionManager::transcriptVersionChanged);
    QTest::qWait(3000);
    EXPECT_EQ(lines.count(), 0);
    EXPECT_TRUE(app.transcriptionManager().transcriptLines().isEmpty());
}

// The audio server restarts in the middle of a call (an update of PipeWire, a
// crash): listening and transcription carry on as soon as it is back, the menu
// says so all along, and the call's record holds every line, from before the
// restart and after it.
TEST_F(SessionRecords, AnAudioServerRestartMidCallKeepsListeningAndEveryLine)
{
    TestAudioServer server;
    ASSERT_TRUE(server.start());
    AppDelegate &app = makeApp([&](AppDelegate::Options &options) {
        options.audioBackend = std::make_shared<PulseAudioBackend>(server.serverString());
        options.menuBuilder = [](AppDelegate &delegate) -> std::unique_ptr<MenuBuilder> {
            return std::make_unique<ShellMenuBuilder>(delegate.model(), delegate.session(), delegate.audioManager(),
                                                      delegate.transcriptionManager(), delegate.updater(),
                                                      ShellMenuBuilder::Commands{});
        };
    });
    app.launch();
    signIn();
    listenUntilLines(app, {QStringLiteral("Thanks for joining today."), QStringLiteral("Tell me about your team.")},
                     &server);
    AudioCaptureManager &audio = app.audioManager();
    const auto menuTitles = [&] {
        QMenu *menu = app.tray()->menu();
        Q_EMIT menu->aboutToShow();
        QStringList titles;
        for (QAction *action : menu->actions())
            titles << action->text();
        return titles;
    };

    server.kill();
    ASSERT_TRUE(waitUntil([&] { return audio.captureError() == AudioCaptureTexts::serverConnectionLost(); }));
    EXPECT_TRUE(audio.isCapturing());
    EXPECT_TRUE(app.transcriptionManager().isTranscribing());
    const QStringList titles = menuTitles();
    EXPECT_TRUE(titles.contains(QStringLiteral("Stop Listening")) && titles.contains(QStringLiteral("Stop Transcribing")))
        << titles.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(app.transcriptionManager().transcriptLines().size(), 2);

    ASSERT_TRUE(server.start());
    ASSERT_TRUE(waitUntil([&] { return !audio.captureError(); }, 15s));
    hearLines(app, {QStringLiteral("We are back after the restart.")}, &server);
    EXPECT_TRUE(audio.isCapturing());
    const QString transcript = app.transcriptionManager().getFullTranscriptWithSpeakers();
    for (const char *line : {"Thanks for joining today.", "Tell me about your team.", "We are back after the restart."})
        EXPECT_TRUE(transcript.contains(QString::fromUtf8(line))) << line;

    // Stop Listening ends the call as always: its record holds every line.
    runTask(app.session().toggleAudioCapture(), 20s);
    const QList<MeetingRecord> stored = records(app);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().transcript, transcript);
}
