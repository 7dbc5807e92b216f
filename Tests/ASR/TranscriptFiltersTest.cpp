#include "TranscriptFilters.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

struct GateCase {
    const char *text;
    const char *expected; // "" = rejected
};

void PrintTo(const GateCase &c, std::ostream *os)
{
    *os << '\'' << c.text << '\'';
}

class HallucinationGate : public ::testing::TestWithParam<GateCase> {};

} // namespace

TEST_P(HallucinationGate, RejectsJunkAndCleansTheRest)
{
    EXPECT_EQ(TranscriptFilters::filterHallucinations(QString::fromUtf8(GetParam().text)),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HallucinationGate,
    ::testing::Values(
        // Phrase set: exact, short with punctuation, short without it.
        GateCase{"  Thanks for watching!  ", ""}, GateCase{"Thank you.", ""}, GateCase{"okay. okay.", ""},
        GateCase{"YEAH", ""}, GateCase{"Subtitles by the Amara.org community", ""}, GateCase{"...", ""},
        // Too short once punctuation and spaces are gone (no log line).
        GateCase{"Hi.", ""}, GateCase{" ?! ", ""}, GateCase{"", ""},
        GateCase{"Hey there", "Hey there"},
        // Confidence check.
        GateCase{"the the the meeting", ""}, GateCase{"go go team", "Go go team"},
        GateCase{"no no no no no no", ""}, GateCase{"1234 5678 !!!", ""},
        GateCase{"WE NEED THE BUDGET NOW", ""}, GateCase{"we need the AWS budget", "We need the AWS budget"},
        // Fillers.
        GateCase{"um so I mean we should basically ship it", "So we should ship it"},
        GateCase{"We need, um, more time", "We need more time"},
        GateCase{"I meant to say it", "I meant to say it"},
        GateCase{"you knowledge is power", "You knowledge is power"},
        GateCase{"it was sort of fine", "It was fine"}, GateCase{"it was sort of", "It was sort of"},
        GateCase{"actually, we ship", "We ship"}, GateCase{"we ship actually", "We ship actually"},
        // Letters beyond ASCII are word characters: "ah" inside "ahí" stays.
        GateCase{"señor um ahí está", "Señor ahí está"}));

TEST(TranscriptFilters, ConfidenceCountsSymbolWordsAsCapsAndNeedsWords)
{
    EXPECT_FALSE(TranscriptFilters::passesConfidenceCheck(QString()));
    EXPECT_FALSE(TranscriptFilters::passesConfidenceCheck(QStringLiteral("   ")));
    EXPECT_FALSE(TranscriptFilters::passesConfidenceCheck(QStringLiteral("release THE BIG PLAN today")));
    // Words without letters are unchanged by upper-casing and count as caps.
    EXPECT_FALSE(TranscriptFilters::passesConfidenceCheck(QStringLiteral("rollout +++ *** ### now")));
    EXPECT_TRUE(TranscriptFilters::passesConfidenceCheck(QStringLiteral("ship it in 2026")));
}

TEST(TranscriptFilters, WordsMatchTable)
{
    struct Case {
        const char *a;
        const char *b;
        bool match;
    };
    const Case cases[] = {
        {"Team,", "team", true}, {"project", "projects", true}, {"there", "their", false},
        {"the", "she", false},   {"a", "a", true},              {"cafe", "café", true},
        {"cat", "car", false},   {"\"Yes!\"", "yes", true},    {"", "", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TranscriptFilters::wordsMatch(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.match)
            << c.a << " / " << c.b;
}

TEST(TranscriptFilters, LevenshteinCountsUserPerceivedCharacters)
{
    EXPECT_EQ(TranscriptFilters::levenshteinDistance(u"", u"abc"), 3);
    EXPECT_EQ(TranscriptFilters::levenshteinDistance(u"kitten", u"sitting"), 3);
    // "e" + combining acute is one character, as is a flag.
    EXPECT_EQ(TranscriptFilters::levenshteinDistance(u"cafe\u0301", u"cafe"), 1);
    EXPECT_EQ(TranscriptFilters::levenshteinDistance(u"\U0001F1E9\U0001F1EA", u"x"), 1);
}

TEST(TranscriptFilters, AgreedPrefixAndPrefixRemovalTable)
{
    EXPECT_EQ(TranscriptFilters::findAgreedText(QStringLiteral("so the plan is"), QStringLiteral("So the plans are good")),
              QStringLiteral("So the plans"));
    EXPECT_EQ(TranscriptFilters::findAgreedText(QStringLiteral("hello there"), QStringLiteral("goodbye there")), QString());
    EXPECT_EQ(TranscriptFilters::findAgreedText(QString(), QStringLiteral("words")), QString());

    struct Case {
        const char *prefix;
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"we will", "we will ship it", "ship it"},
        {"we will", "they will ship it", "they will ship it"},
        {"a b c", "a b", ""},
        // A prefix as long as the text that does not match it leaves the text alone.
        {"x y z", "a b", "a b"},
        {"a b", "a b", ""},
        {"", "  spaced   out  ", "spaced out"},
        {"Team, we", "team we  go", "go"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TranscriptFilters::removePrefix(QString::fromUtf8(c.prefix), QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.expected))
            << c.prefix << " / " << c.text;
}
