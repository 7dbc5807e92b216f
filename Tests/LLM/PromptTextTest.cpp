#include "PromptText.h"
#include "QtPrinters.h"
#include "TextMetrics.h"

#include <gtest/gtest.h>

// The fast path must never change a result: compare with the grapheme walk on
// texts whose cuts fall next to every kind of joining character.
TEST(PromptTextTest, AgreesWithTheGraphemeWalk)
{
    const QList<QString> texts = {
        u""_qs,
        u"plain ascii text"_qs,
        u"line\r\nbreak\r\n"_qs,
        u"\r\n\r\n\r\n"_qs,
        u"cafe\u0301 au lait"_qs,
        u"e\u0301e\u0301e\u0301e\u0301"_qs,
        u"\u0600abc\u0600def"_qs,        // prepended concatenation mark joins what follows
        u"a\u200d\u00a9b\u200d\u00a9"_qs, // zero-width joiner before a pictographic sign
        u"flags 🇩🇪🇫🇷 and 👍🏽 end"_qs,
        u"x"_qs.repeated(30) + u"\u0301"_qs,
        u"한국어 텍스트"_qs,
        u"Größe über 10 °C"_qs,
    };
    for (const QString &text : texts) {
        const qsizetype characters = TextMetrics::characterCount(text);
        for (qsizetype n = 0; n <= text.size() + 1; ++n) {
            EXPECT_EQ(PromptText::prefix(text, n), TextMetrics::prefix(text, n)) << text.toStdString() << " " << n;
            EXPECT_EQ(PromptText::suffix(text, n), TextMetrics::suffix(text, n)) << text.toStdString() << " " << n;
            EXPECT_EQ(PromptText::exceeds(text, n), characters > n) << text.toStdString() << " " << n;
        }
    }
}
