#include "TextFit.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

namespace {

QString hash()
{
    return QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"
                          "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        .left(120);
}

} // namespace

// What a fitted text stands for: the separators the fit writes into a long
// word and the ellipsis that ends a shortened fit are the fit's own, so every
// span of the fitted text maps back to the same span of the text, and the
// spans of a split add up to the span they were split from.
TEST(TextFitTest, EverySpanOfAFittedTextMapsBackToTheTextsOwnWords)
{
    QFont font;
    font.setPointSize(14);
    const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("m")) * 18;
    const QString withHash = QStringLiteral("Use ") + hash() + QStringLiteral(" as the key.");
    const QString withBreaks = QStringLiteral("Answer in one sentence.\n- They asked: ") + hash()
        + QStringLiteral("\nthen what would you change first?");
    struct Case
    {
        const char *name;
        QString text;
        int lines;
        bool shortened;
        bool breaksAWord;
    };
    const Case cases[] = {
        {"a long word broken", withHash, 40, false, true},
        {"a long word broken and shortened", withHash, 3, true, true},
        {"line breaks in the shortened line", withBreaks, 3, true, false},
        {"short words only", QStringLiteral("Lead with the outcome."), 3, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString fitted = TextFit::toLines(c.text, font, width, c.lines);
        EXPECT_EQ(fitted.endsWith(QChar(0x2026)), c.shortened) << fitted.toStdString();
        ASSERT_EQ(fitted.contains(QChar::LineSeparator), c.breaksAWord) << fitted.toStdString();
        const int size = int(fitted.size());
        EXPECT_EQ(TextFit::sourceOf(c.text, fitted, 0, size), c.text);
        for (int start = 0; start <= size; ++start) {
            for (int end = start; end <= size; ++end) {
                const QString span = TextFit::sourceOf(c.text, fitted, start, end);
                ASSERT_FALSE(span.contains(QChar::LineSeparator)) << start << ".." << end;
                ASSERT_TRUE(c.text.contains(span)) << start << ".." << end;
                if (end - start < 2)
                    continue;
                const int middle = (start + end) / 2;
                ASSERT_EQ(TextFit::sourceOf(c.text, fitted, start, middle) + TextFit::sourceOf(c.text, fitted, middle, end),
                          span)
                    << start << ".." << middle << ".." << end;
            }
        }
        // The hash as shown, from its first character to its last, is the hash.
        const qsizetype first = fitted.indexOf(hash().left(8));
        if (first >= 0 && !c.shortened) {
            int last = int(first);
            for (int seen = 0; seen < hash().size(); ++last)
                seen += fitted.at(last) != QChar::LineSeparator;
            EXPECT_EQ(TextFit::sourceOf(c.text, fitted, int(first), last), hash());
        }
    }
}
