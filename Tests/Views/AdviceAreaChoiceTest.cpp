#include "AdviceAreaChoice.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Kind = HeadlineSlot::Kind;
using Inputs = AdviceAreaChoice::Inputs;

struct ChoiceCase {
    const char *name;
    Inputs inputs;
    bool document;
    std::optional<Kind> card;
    QString cardText;
    bool thinking;
    bool hint;
};

TEST(AdviceAreaChoiceTest, WhatTheAdviceAreaShows)
{
    const QString guidance = QStringLiteral("Use a STAR story");
    const QString insight = QStringLiteral("The slide shows churn");
    const ChoiceCase cases[] = {
        {"nothing at all", {}, false, std::nullopt, {}, false, true},
        {"empty while generating", {.isGenerating = true}, false, std::nullopt, {}, true, false},
        {"thinking above the insight",
         {.realtimeAdvisoryText = insight, .isGenerating = true}, false, Kind::screenInsight, insight, true, false},
        {"spaces only", {.advisoryText = QStringLiteral("   ")}, false, std::nullopt, {}, false, false},
        {"follow-up is a document",
         {.advisoryText = QStringLiteral("1. a"), .lastAdvisoryMode = AdvisoryMode::followUp}, true, std::nullopt, {},
         false, false},
        {"summary is a document",
         {.advisoryText = QStringLiteral("x"), .lastAdvisoryMode = AdvisoryMode::summary}, true, std::nullopt, {},
         false, false},
        {"realtime is a document",
         {.advisoryText = QStringLiteral("x"), .lastAdvisoryMode = AdvisoryMode::realtime}, true, std::nullopt, {},
         false, false},
        {"code fence is a document",
         {.advisoryText = QStringLiteral("Try:\n```\nls\n```"), .lastAdvisoryMode = AdvisoryMode::whatShouldISay},
         true, std::nullopt, {}, false, false},
        {"answer card",
         {.advisoryText = QStringLiteral("Say yes\n- a"), .lastAdvisoryMode = AdvisoryMode::whatShouldISay}, false,
         Kind::sayThis, QStringLiteral("Say yes"), false, false},
        {"answer wins over guidance",
         {.advisoryText = QStringLiteral("Say yes"), .isInterviewPreset = true, .isShowingCoaching = true,
          .coachingGuidance = guidance},
         false, Kind::sayThis, QStringLiteral("Say yes"), false, false},
        {"guidance in the interview preset",
         {.isInterviewPreset = true, .isShowingCoaching = true, .coachingGuidance = guidance, .realtimeAdvisoryText = insight},
         false, Kind::questionDetected, guidance, false, false},
        {"guidance needs the interview preset",
         {.isShowingCoaching = true, .coachingGuidance = guidance}, false, std::nullopt, {}, false, true},
        {"dismissed guidance gives way to the insight",
         {.isInterviewPreset = true, .isShowingCoaching = false, .coachingGuidance = guidance, .realtimeAdvisoryText = insight},
         false, Kind::screenInsight, insight, false, false},
        {"settled headline beats the parsed one",
         {.advisoryText = QStringLiteral("Other first line\n- a"), .settledHeadline = QStringLiteral("Settled.")},
         false, Kind::sayThis, QStringLiteral("Settled."), false, false},
    };
    for (const ChoiceCase &c : cases) {
        const AdviceAreaChoice choice = AdviceAreaChoice::evaluate(c.inputs);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choice.isDocument, c.document);
        EXPECT_EQ(choice.card.has_value(), c.card.has_value());
        if (choice.card && c.card) {
            EXPECT_EQ(choice.card->kind, *c.card);
            EXPECT_EQ(choice.card->text, c.cardText);
            EXPECT_EQ(choice.render.has_value(), *c.card == Kind::sayThis);
        }
        EXPECT_EQ(choice.showsThinking, c.thinking);
        EXPECT_EQ(choice.showsEmptyHint, c.hint);
    }
}

TEST(AdviceAreaChoiceTest, LongHeadlineSpillsIntoTheDetail)
{
    const QString first = QStringLiteral("This first sentence is short.");
    const QString rest = QString(QStringLiteral("word ")).repeated(50).trimmed();
    const AdviceAreaChoice choice = AdviceAreaChoice::evaluate({.advisoryText = first + QLatin1Char(' ') + rest});
    ASSERT_TRUE(choice.card);
    EXPECT_EQ(choice.card->text, first);
    EXPECT_EQ(choice.render->detail, rest);
}

TEST(AdviceAreaChoiceTest, FontSizeTable)
{
    struct Row {
        double setting;
        double headline;
        int bullets;
    };
    const Row rows[] = {{0, 16, 12},  {10, 16, 12}, {16, 16, 12}, {17, 17, 13}, {20, 20, 15},
                        {24, 24, 18}, {28, 28, 21}, {100, 28, 21}, {std::nan(""), 20, 15}};
    for (const Row &row : rows) {
        EXPECT_EQ(AdviceAreaChoice::headlineSize(row.setting), row.headline) << row.setting;
        EXPECT_EQ(AdviceAreaChoice::bulletSize(row.setting), row.bullets) << row.setting;
    }
}

} // namespace
