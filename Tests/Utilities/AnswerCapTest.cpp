#include "AnswerCap.h"

#include <gtest/gtest.h>

// A kept answer splits into the answer and its cut note only where the cap
// put the note: after the limit, or one character short of it where the
// limit fell inside a surrogate pair.
TEST(AnswerCap, SplitsTheNoteOffOnlyWhereTheCapPutIt)
{
    const QString note = AnswerCap::note();
    const QString words = QStringLiteral("word ").repeated(5000);
    const QString emojiAcross = QString(15999, QLatin1Char('x')) + QString::fromUcs4(U"\U0001F600") + QStringLiteral("more ").repeated(20);
    const struct
    {
        const char *name;
        QString text;
        QString answer;
        bool isCut;
    } cases[] = {
        {"cut at the limit", AnswerCap::capped(words), words.left(16000), true},
        {"cut before a character outside the basic plane", AnswerCap::capped(emojiAcross), emojiAcross.left(15999),
         true},
        {"a short answer that ends with the note's words", QStringLiteral("Done.") + note,
         QStringLiteral("Done.") + note, false},
        {"a whole answer at the limit", words.left(16000), words.left(16000), false},
        {"empty", QString(), QString(), false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const AnswerCap::Parts parts = AnswerCap::split(test.text);
        EXPECT_EQ(parts.isCut, test.isCut);
        EXPECT_EQ(parts.answer, test.answer);
        if (parts.isCut) {
            EXPECT_EQ(parts.answer + note, test.text);
        }
    }
    EXPECT_EQ(note, QStringLiteral("\n\n") + AnswerCap::noteText());
}
