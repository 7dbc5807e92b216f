#include "AdvisoryManager.h"
#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "ManualViewClock.h"
#include "OverlayPanelController.h"
#include "OverlaySettings.h"
#include "OverlayViewModel.h"
#include "RecordingAdvisoryService.h"
#include "TranscriptFeed.h"
#include "TranscriptionManager.h"
#include "UserDefaults.h"

#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

class OverlayPanelControllerTest : public ::testing::Test
{
protected:
    OverlayPanelControllerTest()
        : defaults(dir.filePath(QStringLiteral("settings.ini")))
        , settings(&defaults)
        , audio(nullptr, &defaults)
        , view(model, transcription, settings, clock)
        , panel(view, audio, advisory)
    {
        model.setPersistsChanges(false);
        advisory.setModel(&model);
        advisory.setAdvisoryService(service);
    }

    void say(int lines)
    {
        for (int i = 1; i <= lines; ++i)
            feed.otherSays(QStringLiteral("line %1").arg(i));
        feed.settle();
    }

    // Ends the request's stream with a reply and waits until the engine is idle again.
    void reply(const QString &text)
    {
        ASSERT_FALSE(service->streams.isEmpty());
        service->streams.last()->yield(text);
        service->streams.last()->finish();
        ASSERT_TRUE(waitUntil([&] { return !advisory.isGenerating(); }));
    }

    QTemporaryDir dir;
    UserDefaults defaults;
    OverlaySettings settings;
    AppModel model;
    TranscriptionManager transcription;
    TranscriptFeed feed{transcription};
    AudioCaptureManager audio;
    AdvisoryManager advisory;
    std::shared_ptr<RecordingAdvisoryService> service = std::make_shared<RecordingAdvisoryService>();
    std::shared_ptr<ManualViewClock> clock = std::make_shared<ManualViewClock>();
    OverlayViewModel view;
    OverlayPanelController panel;
};

TEST_F(OverlayPanelControllerTest, WhatShouldISayIsDebouncedForTwoSecondsOnTheMonotonicClock)
{
    say(1);
    struct Step {
        std::chrono::milliseconds after;
        int requests;
    };
    // 1.5 s and exactly 2.0 s after the last start are ignored (and do not move it); 2.1 s starts one.
    panel.pressWhatShouldISay();
    EXPECT_EQ(service->contexts.size(), 1);
    const auto started = view.lastAdvisoryRequestTime();
    reply(QStringLiteral("First."));
    for (const Step &step : {Step{1500ms, 1}, Step{500ms, 1}, Step{100ms, 2}}) {
        clock->advance(step.after);
        panel.pressWhatShouldISay();
        EXPECT_EQ(service->contexts.size(), step.requests) << step.after.count();
        if (step.requests == 1) {
            EXPECT_EQ(view.lastAdvisoryRequestTime(), started);
        }
    }
    EXPECT_EQ(service->contexts.last().mode, AdvisoryMode::whatShouldISay);
    EXPECT_EQ(service->contexts.last().userQuery, std::nullopt);
}

TEST_F(OverlayPanelControllerTest, SubmitTrimsOnlySpacesAndTabs)
{
    say(2);
    view.setInputText(QStringLiteral(" \t "));
    panel.submit();
    EXPECT_TRUE(service->contexts.isEmpty());
    EXPECT_EQ(view.inputText(), QStringLiteral(" \t "));

    view.setInputText(QStringLiteral("\t How do we price it?\n "));
    panel.submit();
    ASSERT_EQ(service->contexts.size(), 1);
    EXPECT_EQ(service->contexts.last().userQuery, QStringLiteral("How do we price it?\n"));
    EXPECT_EQ(view.inputText(), QString());
    EXPECT_EQ(view.lastAdvisoryRequestTime(), std::nullopt);

    // While generating, Return does nothing and the question stays.
    view.setInputText(QStringLiteral("second"));
    panel.submit();
    EXPECT_EQ(service->contexts.size(), 1);
    EXPECT_EQ(view.inputText(), QStringLiteral("second"));
    reply(QStringLiteral("Answer."));
}

TEST_F(OverlayPanelControllerTest, ContextPerMode)
{
    say(205);
    model.setCurrentPreset(CoachingPreset::interview());
    model.setCurrentDepth(DepthLevel::architect);
    model.setJobDescription(QStringLiteral("JD"));
    model.setCompanyIntel(QStringLiteral("intel"));
    model.setCompensationIntel(QStringLiteral("comp"));
    model.setResumeContent(QStringLiteral("resume"));
    QStringList persisted;
    panel.setSummaryPersister([&](const QString &transcript) -> OverlayPanelController::SummaryKeeper {
        return [&persisted, transcript] { persisted.append(transcript); };
    });
    const QStringList &lines = transcription.transcriptLines();
    const QString last200 = lines.mid(5).join(QLatin1Char('\n'));

    view.setInputText(QStringLiteral("Why us?"));
    panel.submit();
    ASSERT_TRUE(waitUntil([&] { return service->contexts.size() == 1; }));
    reply(QStringLiteral("Because."));

    panel.requestFollowUp();
    ASSERT_TRUE(waitUntil([&] { return service->contexts.size() == 2; }));
    reply(QStringLiteral("1. Ask about the team"));
    ASSERT_TRUE(waitUntil([&] { return model.followUpText() == QStringLiteral("1. Ask about the team"); }));

    panel.requestMinutes();
    ASSERT_TRUE(waitUntil([&] { return service->contexts.size() == 3; }));
    reply(QStringLiteral("Minutes"));
    ASSERT_TRUE(waitUntil([&] { return persisted.size() == 1; }));

    struct Expected {
        AdvisoryMode mode;
        std::optional<QString> query;
        QString transcript;
    };
    const Expected expected[] = {
        {AdvisoryMode::whatShouldISay, QStringLiteral("Why us?"), last200},
        {AdvisoryMode::followUp, std::nullopt, last200},
        {AdvisoryMode::summary, std::nullopt, transcription.getFullTranscriptWithSpeakers()},
    };
    for (int i = 0; i < 3; ++i) {
        const AdvisoryContext &context = service->contexts.at(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(context.mode, expected[i].mode);
        EXPECT_EQ(context.userQuery, expected[i].query);
        EXPECT_EQ(context.transcript, expected[i].transcript);
        EXPECT_EQ(context.depth, DepthLevel::architect);
        EXPECT_EQ(context.preset.id, CoachingPreset::interview().id);
        EXPECT_EQ(context.jobDescription, QStringLiteral("JD"));
        EXPECT_EQ(context.companyIntel, QStringLiteral("intel"));
        EXPECT_EQ(context.compensationIntel, QStringLiteral("comp"));
        EXPECT_EQ(context.resumeContent, QStringLiteral("resume"));
        EXPECT_EQ(context.imageBase64, std::nullopt);
        EXPECT_FALSE(context.isCodingCapture);
    }
    EXPECT_EQ(persisted.first(), transcription.getFullTranscriptWithSpeakers());
}

// The answer shows where the transcript stands: each request the user makes
// closes the transcript as it starts, and only then.
TEST_F(OverlayPanelControllerTest, EveryRequestedAnswerClosesTheTranscriptAsItStarts)
{
    say(3);
    struct Case {
        const char *name;
        std::function<void()> request;
    };
    const Case cases[] = {
        {"what should I say", [&] { panel.pressWhatShouldISay(); }},
        {"typed question", [&] {
             view.setInputText(QStringLiteral("Why us?"));
             panel.submit();
         }},
        {"follow-up", [&] { panel.requestFollowUp(); }},
        {"minutes", [&] { panel.requestMinutes(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.setIsTranscriptPanelVisible(true);
        const qsizetype before = service->contexts.size();
        c.request();
        ASSERT_TRUE(waitUntil([&] { return service->contexts.size() == before + 1; }));
        EXPECT_FALSE(model.isTranscriptPanelVisible());
        reply(QStringLiteral("Answer."));
    }

    // A press within the debounce and an empty question start nothing and leave it open.
    model.setIsTranscriptPanelVisible(true);
    panel.pressWhatShouldISay();
    view.setInputText(QStringLiteral(" "));
    panel.submit();
    EXPECT_TRUE(model.isTranscriptPanelVisible());
    EXPECT_EQ(service->contexts.size(), 4);
}

TEST_F(OverlayPanelControllerTest, AskingAboutTheScreenSendsTheTrimmedQuestionAndTheLastFortyLines)
{
    say(45);
    advisory.setScreenCapture([]() -> QCoro::Task<QString> { co_return QStringLiteral("aW1hZ2U="); });
    model.setIsTranscriptPanelVisible(true);
    view.setInputText(QStringLiteral("  What is this chart?\t"));
    panel.requestAboutScreen();
    ASSERT_TRUE(waitUntil([&] { return service->contexts.size() == 1; }));
    EXPECT_EQ(view.inputText(), QString());
    EXPECT_FALSE(model.isTranscriptPanelVisible());
    const AdvisoryContext &context = service->contexts.first();
    EXPECT_EQ(context.userQuery, QStringLiteral("What is this chart?"));
    EXPECT_EQ(context.transcript, transcription.transcriptLines().mid(5).join(QLatin1Char('\n')));
    EXPECT_EQ(context.imageBase64, QStringLiteral("aW1hZ2U="));
    EXPECT_FALSE(context.isCodingCapture);

    // While generating it does nothing, and the typed text stays.
    view.setInputText(QStringLiteral("later"));
    model.setIsTranscriptPanelVisible(true);
    panel.requestAboutScreen();
    EXPECT_EQ(view.inputText(), QStringLiteral("later"));
    EXPECT_TRUE(model.isTranscriptPanelVisible());
    reply(QStringLiteral("A revenue chart."));

    // An empty field sends no query.
    view.setInputText(QString());
    panel.requestAboutScreen();
    ASSERT_TRUE(waitUntil([&] { return service->contexts.size() == 2; }));
    EXPECT_EQ(service->contexts.last().userQuery, AdvisoryManager::plainScreenQuestion());
    reply(QStringLiteral("ok"));
}

TEST_F(OverlayPanelControllerTest, DismissalKeepsTheHotKeyWarning)
{
    const QString warning = QStringLiteral("Panic hot key unavailable");
    model.setPanicHotkeyWarning(warning);
    model.setKeychainError(QStringLiteral("Keyring refused"));
    transcription.setLastError(QStringLiteral(""));
    EXPECT_EQ(panel.activeErrors(), (QStringList{QString(), QStringLiteral("Keyring refused"), warning}));
    EXPECT_FALSE(panel.showsErrorPanel());
    view.setShowErrorDetails(true);
    EXPECT_TRUE(panel.showsErrorPanel());

    panel.dismissErrors();
    EXPECT_EQ(panel.activeErrors(), QStringList{warning});
    EXPECT_FALSE(view.showErrorDetails());
    EXPECT_FALSE(panel.showsErrorPanel());
    view.setShowErrorDetails(true);
    EXPECT_TRUE(panel.showsErrorPanel());
    EXPECT_EQ(model.panicHotkeyWarning(), warning);
}

TEST_F(OverlayPanelControllerTest, WhatShouldISayOnAnEmptyTranscriptGetsTheNoContextNotice)
{
    panel.pressWhatShouldISay();
    EXPECT_TRUE(service->contexts.isEmpty());
    EXPECT_EQ(model.advisoryNoticeText(), AdvisoryManager::noContextNotice());
    EXPECT_EQ(model.advisoryNotice(), AdvisoryNotice::needsListening);
}

} // namespace
