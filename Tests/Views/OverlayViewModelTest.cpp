#include "AppModel.h"
#include "ManualViewClock.h"
#include "OverlaySettings.h"
#include "OverlayViewModel.h"
#include "TranscriptFeed.h"
#include "TranscriptionManager.h"
#include "UserDefaults.h"

#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

class OverlayViewModelTest : public ::testing::Test
{
protected:
    OverlayViewModelTest()
        : defaults(dir.filePath(QStringLiteral("settings.ini")))
        , settings(&defaults)
        , view(model, transcription, settings, clock)
    {
        model.setPersistsChanges(false);
        view.setClipboardWriter([this](const QString &text) { clipboard.append(text); });
    }

    // A stream of the engine's shape: new generation, empty text, mode, streaming on.
    QUuid startStream(std::optional<AdvisoryMode> mode)
    {
        const QUuid id = QUuid::createUuid();
        model.setAdvisoryGenerationID(id);
        model.setAdvisoryText(QString());
        model.setLastAdvisoryMode(mode);
        model.setIsStreamingTokens(true);
        return id;
    }

    QTemporaryDir dir;
    UserDefaults defaults;
    OverlaySettings settings;
    AppModel model;
    TranscriptionManager transcription;
    std::shared_ptr<ManualViewClock> clock = std::make_shared<ManualViewClock>();
    OverlayViewModel view;
    QStringList clipboard;
};

TEST_F(OverlayViewModelTest, PanicTokenEmptiesTheInputAndClosesEverythingButKeepsOnboardingUnfinished)
{
    view.contentShown();
    view.setInputText(QStringLiteral("what about pricing"));
    view.setShowErrorDetails(true);
    view.setShowJDImport(true);
    view.setShowMeetingHistory(true);
    view.setShowSpeakerNaming(true);
    ASSERT_TRUE(view.showOnboarding());

    model.setPanicToken(model.panicToken() + 1);

    EXPECT_EQ(view.inputText(), QString());
    EXPECT_FALSE(view.showErrorDetails());
    EXPECT_FALSE(view.showJDImport());
    EXPECT_FALSE(view.showMeetingHistory());
    EXPECT_FALSE(view.showOnboarding());
    EXPECT_FALSE(view.showSpeakerNaming());
    EXPECT_FALSE(settings.didCompleteOnboarding());
    // Closed any way but its done action, the onboarding opens again next time.
    view.contentShown();
    EXPECT_TRUE(view.showOnboarding());
}

TEST_F(OverlayViewModelTest, OnboardingOpensUntilFinished)
{
    view.contentShown();
    EXPECT_TRUE(view.showOnboarding());
    view.finishOnboarding();
    EXPECT_FALSE(view.showOnboarding());
    EXPECT_TRUE(settings.didCompleteOnboarding());
    EXPECT_TRUE(OverlaySettings(&defaults).didCompleteOnboarding());
    view.contentShown();
    EXPECT_FALSE(view.showOnboarding());
}

TEST_F(OverlayViewModelTest, ThePopoverClosesWhenNoSpeakersRemain)
{
    TranscriptFeed feed(transcription);
    feed.otherSays(QStringLiteral("Hello there."));
    feed.settle();
    ASSERT_FALSE(transcription.speakerRegistry().clusters().isEmpty());
    view.setShowSpeakerNaming(true);
    feed.otherSays(QStringLiteral("Another line."));
    feed.settle();
    EXPECT_TRUE(view.showSpeakerNaming());
    transcription.clearTranscript();
    EXPECT_FALSE(view.showSpeakerNaming());
}

TEST_F(OverlayViewModelTest, FirstSettledHeadlineSticksForItsStream)
{
    const QUuid first = startStream(AdvisoryMode::whatShouldISay);
    model.setAdvisoryText(QStringLiteral("Lead with"));
    EXPECT_EQ(view.settledHeadline(), std::nullopt);
    model.setAdvisoryText(QStringLiteral("Lead with the outcome. "));
    EXPECT_EQ(view.currentSettledHeadline(), QStringLiteral("Lead with the outcome."));
    EXPECT_EQ(view.settledGenerationID(), first);
    // The growing text parses to another headline; the settled one stays.
    model.setAdvisoryText(QStringLiteral("Lead with the outcome. Then numbers\n- one"));
    EXPECT_EQ(view.currentSettledHeadline(), QStringLiteral("Lead with the outcome."));

    // A new generation clears it at its first text change and may settle its own.
    const QUuid second = startStream(std::nullopt);
    EXPECT_EQ(view.settledHeadline(), std::nullopt);
    model.setAdvisoryText(QStringLiteral("Ask about the budget first\n"));
    EXPECT_EQ(view.currentSettledHeadline(), QStringLiteral("Ask about the budget first"));
    EXPECT_EQ(view.settledGenerationID(), second);

    model.setIsStreamingTokens(false);
    EXPECT_EQ(view.settledHeadline(), std::nullopt);
    EXPECT_EQ(view.settledGenerationID(), std::nullopt);
}

TEST_F(OverlayViewModelTest, OnlyAnswersOfModeNoneOrWhatShouldISaySettle)
{
    struct Case {
        std::optional<AdvisoryMode> mode;
        bool settles;
    };
    const Case cases[] = {
        {std::nullopt, true},
        {AdvisoryMode::whatShouldISay, true},
        {AdvisoryMode::followUp, false},
        {AdvisoryMode::summary, false},
        {AdvisoryMode::realtime, false},
    };
    for (const Case &c : cases) {
        startStream(c.mode);
        model.setAdvisoryText(QStringLiteral("First sentence. And more"));
        EXPECT_EQ(view.settledHeadline().has_value(), c.settles) << (c.mode ? advisoryModeRawValue(*c.mode).toStdString() : "none");
        model.setIsStreamingTokens(false);
    }
    // Not streaming: nothing settles.
    model.setAdvisoryText(QStringLiteral("Done. Really"));
    EXPECT_EQ(view.settledHeadline(), std::nullopt);
}

TEST_F(OverlayViewModelTest, CopiesOneAndAHalfSecondsApartKeepTheToastUntilTwoSecondsAfterTheLast)
{
    model.setLastAdvisoryMode(AdvisoryMode::whatShouldISay);
    model.setAdvisoryText(QStringLiteral("## **Say yes**\n- first\n- second\n\nWhy it works."));
    view.copyAdvice();
    ASSERT_EQ(clipboard.size(), 1);
    EXPECT_EQ(clipboard.first(), QStringLiteral("Say yes\n- first\n- second\n\nWhy it works."));
    EXPECT_TRUE(view.showCopiedToast());
    clock->advance(1500ms);
    view.copyAdvice();
    clock->advance(1900ms);
    EXPECT_TRUE(view.showCopiedToast());
    clock->advance(100ms);
    EXPECT_FALSE(view.showCopiedToast());
}

TEST_F(OverlayViewModelTest, LeavingTheScreenDropsThePendingHideAndTheToast)
{
    view.copyToClipboard(QStringLiteral("x"));
    clock->advance(1000ms);
    view.contentHidden();
    EXPECT_EQ(clock->pendingCount(), 0);
    EXPECT_FALSE(view.showCopiedToast()) << "no task is left to hide it";
}

TEST(OverlaySettingsTest, StoredFontSizesAndTheirFallback)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("settings.ini")));
    EXPECT_EQ(OverlaySettings(&defaults).answerFontSize(), 20);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto &[stored, expected] : {std::pair{QVariant(24.5), 24.5}, std::pair{QVariant(nan), 20.0},
                                           std::pair{QVariant(inf), 20.0}, std::pair{QVariant(QStringLiteral("abc")), 20.0},
                                           std::pair{QVariant(QStringLiteral("17")), 17.0}}) {
        defaults.setValue(OverlaySettings::answerFontSizeKey(), stored);
        EXPECT_EQ(OverlaySettings(&defaults).answerFontSize(), expected) << stored.toString().toStdString();
    }
    OverlaySettings settings(&defaults);
    int changes = 0;
    QObject::connect(&settings, &OverlaySettings::answerFontSizeChanged, [&] { ++changes; });
    settings.setAnswerFontSize(26);
    settings.setAnswerFontSize(26);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(OverlaySettings(&defaults).answerFontSize(), 26);
}

} // namespace
