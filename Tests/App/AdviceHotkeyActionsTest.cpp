#include "AdviceHotkeyActions.h"
#include "AdvisoryManager.h"
#include "AppModel.h"
#include "SessionControl.h"
#include "ShellFixture.h"
#include "TestEnvironment.h"
#include "TranscriptionManager.h"

#include <chrono>

using namespace std::chrono_literals;
using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

TEST_F(ShellFixture, WhatToSayShowsTheReplyExpandedAndFollowUpKeepsItsOwnAnswer)
{
    AppDelegate &app = makeApp();
    app.launch();
    signIn();
    app.transcriptionManager().appendTranscript(QStringLiteral("What is your budget for this quarter?"),
                                                QStringLiteral("Them"));
    app.model().setIsOverlayVisible(false);
    app.model().setOverlayMode(OverlayMode::pill);
    app.model().setIsTranscriptPanelVisible(true);
    app.model().setIsPanicked(true);

    standIn().chat()->enqueue(FakeChatService::Answer::deltas({QStringLiteral("Ask what "), QStringLiteral("success looks like.")}));
    runTask(app.adviceActions().whatShouldISayFromHotkey(), 20s);
    EXPECT_TRUE(app.model().isOverlayVisible());
    EXPECT_FALSE(app.model().isPanicked());
    EXPECT_EQ(app.model().overlayMode(), OverlayMode::expanded);
    EXPECT_FALSE(app.model().isTranscriptPanelVisible());
    EXPECT_EQ(app.model().advisoryText(), QStringLiteral("Ask what success looks like."));
    ASSERT_GE(standIn().chat()->requestCount(), 1);

    // Follow-up: its own answer becomes the follow-up text.
    standIn().chat()->enqueue(FakeChatService::Answer::deltas({QStringLiteral("Which team owns the budget?")}));
    runTask(app.adviceActions().generateFollowUpFromHotkey(), 20s);
    EXPECT_EQ(app.model().followUpText(), QStringLiteral("Which team owns the budget?"));

    // A follow-up replaced by another request leaves the follow-up text alone.
    app.model().setFollowUpText(QString());
    standIn().chat()->enqueue(FakeChatService::Answer::stallAfter({QStringLiteral("Half")}));
    standIn().chat()->enqueue(FakeChatService::Answer::deltas({QStringLiteral("Minutes of the call.")}));
    bool followUpDone = false;
    // Kept in a variable: the coroutine refers to the lambda's captures.
    auto runFollowUp = [&]() -> QCoro::Task<void> {
        co_await app.adviceActions().generateFollowUpFromHotkey();
        followUpDone = true;
    };
    auto followUp = runFollowUp();
    ASSERT_TRUE(waitUntil([&] { return app.model().advisoryText() == QStringLiteral("Half"); }, 20s));
    runTask(app.session().generateMeetingSummary(), 20s);
    ASSERT_TRUE(waitUntil([&] { return followUpDone; }, 20s));
    EXPECT_TRUE(app.model().followUpText().isEmpty());
}

TEST_F(ShellFixture, ScreenLoopAsksNothingWhileOffOrNotCapturing)
{
    AppDelegate &app = makeApp();
    AdviceHotkeyActions &actions = app.adviceActions();
    actions.setScreenLoopPeriod(20ms);
    int asked = 0;
    app.advisoryManager().setScreenCapture([&asked]() -> QCoro::Task<QString> {
        ++asked;
        co_return QString();
    });
    actions.startContinuousScreenLoop();
    // Capture stopped and the switch off, then the switch on without capture:
    // the loop keeps waking up and asks nothing.
    ASSERT_TRUE(waitUntil([&] { return actions.screenLoopWakeUps() >= 3; }));
    app.model().setIsContinuousScreenEnabled(true);
    const int wakeUps = actions.screenLoopWakeUps();
    ASSERT_TRUE(waitUntil([&] { return actions.screenLoopWakeUps() >= wakeUps + 3; }));
    EXPECT_EQ(asked, 0);
    actions.stopContinuousScreenLoop();
}

} // namespace
