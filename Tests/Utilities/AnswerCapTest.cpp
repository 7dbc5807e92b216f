#include "AnswerCap.h"

#include <gtest/gtest.h>

// An answer past the limit is cut between whole characters: an emoji across
// the limit (a face, a flag, a family, a keycap) goes whole, never half of
// it; the cut text ends in the note, is told from an answer that merely ends
// with the note's words, and is never cut again.
TEST(AnswerCap, CutsBetweenWholeCharactersAndTellsItsCutsApart)
{
    const QString note = AnswerCap::note();
    const QString words = QStringLiteral("word ").repeated(5000);
    const auto after = [](int length, const QString &emoji) {
        return QString(length, QLatin1Char('x')) + emoji + QStringLiteral(" and more").repeated(5);
    };
    const QString face = QStringLiteral("\U0001F600");
    const QString flag = QStringLiteral("\U0001F1EF\U0001F1F5");
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const QString keycap = QStringLiteral("1\uFE0F\u20E3");
    const QString wave = QStringLiteral("\U0001F44B\U0001F3FD");
    const struct
    {
        const char *name;
        QString text;
        QString kept;
    } cuts[] = {
        {"words", words, words.left(16000)},
        {"a face across the limit", after(15999, face), QString(15999, QLatin1Char('x'))},
        {"a flag whose second half starts at the limit", after(15998, flag), QString(15998, QLatin1Char('x'))},
        {"a family across the limit", after(15990, family), QString(15990, QLatin1Char('x'))},
        {"a keycap across the limit", after(15998, keycap), QString(15998, QLatin1Char('x'))},
        {"a skin tone at the limit", after(15998, wave), QString(15998, QLatin1Char('x'))},
        {"a flag that ends at the limit", after(15996, flag), QString(15996, QLatin1Char('x')) + flag},
        {"a little past the limit", words.left(16010), words.left(16000)},
    };
    for (const auto &test : cuts) {
        SCOPED_TRACE(test.name);
        const QString capped = AnswerCap::capped(test.text);
        EXPECT_EQ(capped, test.kept + note);
        EXPECT_EQ(AnswerCap::capped(capped), capped);
        const AnswerCap::Parts parts = AnswerCap::split(capped);
        EXPECT_TRUE(parts.isCut);
        EXPECT_EQ(parts.answer, test.kept);
    }

    const struct
    {
        const char *name;
        QString text;
    } whole[] = {
        {"a short answer that ends with the note's words", QStringLiteral("Done.") + note},
        {"a whole answer at the limit", words.left(16000)},
        {"empty", QString()},
    };
    for (const auto &test : whole) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(AnswerCap::capped(test.text), test.text);
        const AnswerCap::Parts parts = AnswerCap::split(test.text);
        EXPECT_FALSE(parts.isCut);
        EXPECT_EQ(parts.answer, test.text);
    }
    EXPECT_EQ(note, QStringLiteral("\n\n") + AnswerCap::noteText());
}
