#include "AdviceCardView.h"
#include "AdvisoryRender.h"
#include "FittedLabel.h"
#include "MarkStacks.h"
#include "MarkdownView.h"
#include "WrappingLabel.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The longest run of combining marks in a text, counted in characters.
int longestMarkRun(const QString &text)
{
    int longest = 0;
    int run = 0;
    for (const char32_t c : QStringView(text).toUcs4()) {
        run = QChar::isMark(c) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// A musical combining mark outside the basic plane (two UTF-16 units).
const QString kStemMark = QString::fromUcs4(U"\U0001D167");

} // namespace

// Real writing keeps all its marks; a stack of more than eight on one
// character keeps its first eight, and the letters around it stay.
TEST(MarkStacksTest, RealWritingKeepsItsMarksAndStacksAreCut)
{
    const QString marks20 = QStringLiteral("\u0301\u0316").repeated(10);
    const struct
    {
        const char *name;
        QString text;
        QString shown;
    } cases[] = {
        {"plain", QStringLiteral("Lead with the outcome."), QStringLiteral("Lead with the outcome.")},
        {"Vietnamese, decomposed", QStringLiteral("Vie\u0323\u0302t Nam"), QStringLiteral("Vie\u0323\u0302t Nam")},
        {"pointed Hebrew with accents", QStringLiteral("\u05D1\u05B0\u05BC\u0591\u05C1\u05E8"),
         QStringLiteral("\u05D1\u05B0\u05BC\u0591\u05C1\u05E8")},
        {"eight marks", QStringLiteral("a") + marks20.left(8) + QStringLiteral("b"), QStringLiteral("a") + marks20.left(8) + QStringLiteral("b")},
        {"nine marks", QStringLiteral("a") + marks20.left(9) + QStringLiteral("b"), QStringLiteral("a") + marks20.left(8) + QStringLiteral("b")},
        {"stacks on every letter", (QStringLiteral("x") + marks20).repeated(3), (QStringLiteral("x") + marks20.left(8)).repeated(3)},
        {"a text that starts with marks", marks20 + QStringLiteral("a"), marks20.left(8) + QStringLiteral("a")},
        {"one letter under 16,000 marks", QStringLiteral("a") + QString(16000, QChar(0x0301)),
         QStringLiteral("a") + QString(8, QChar(0x0301))},
        // Marks outside the basic plane count one each, as those inside it.
        {"one letter under 7,999 marks outside the basic plane", QStringLiteral("a") + kStemMark.repeated(7999),
         QStringLiteral("a") + kStemMark.repeated(8)},
        {"nine marks outside the basic plane", QStringLiteral("a") + kStemMark.repeated(9) + QStringLiteral("b"),
         QStringLiteral("a") + kStemMark.repeated(8) + QStringLiteral("b")},
        {"marks of both planes in one stack",
         QStringLiteral("a") + marks20.left(5) + kStemMark.repeated(5) + QStringLiteral("b"),
         QStringLiteral("a") + marks20.left(5) + kStemMark.repeated(3) + QStringLiteral("b")},
        {"an emoji ends a stack and stays whole",
         QStringLiteral("a") + kStemMark.repeated(10) + QString::fromUcs4(U"\U0001F600") + kStemMark.repeated(2),
         QStringLiteral("a") + kStemMark.repeated(8) + QString::fromUcs4(U"\U0001F600") + kStemMark.repeated(2)},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(MarkStacks::bounded(test.text), test.shown);
    }
}

// Shaping and breaking a line cost the square of a cluster's length: one
// letter under thousands of marks kept the card busy for seconds. Wherever
// the answer shows (the document, the card's headline, bullets and detail),
// no character carries more than eight, and the words around stay.
TEST(MarkStacksTest, NoViewOfTheAnswerShowsAStackOfThousandsOfMarks)
{
    for (const QString &mark : {QString(QChar(0x0301)), kStemMark}) {
        SCOPED_TRACE(mark.size() == 1 ? "a mark of the basic plane" : "a mark outside the basic plane");
        const QString stack = QStringLiteral("a") + mark.repeated(2000) + QStringLiteral(" word");

        MarkdownView document(MarkdownStyle::document());
        document.resize(500, 300);
        document.setMarkdown(QStringLiteral("## ") + stack + QStringLiteral("\n\n- ") + stack + QStringLiteral("\n\n**")
                             + stack + QStringLiteral("**\n\n```\n") + stack + QStringLiteral("\n```\n"));
        EXPECT_EQ(longestMarkRun(document.toPlainText()), MarkStacks::maxMarks);
        EXPECT_EQ(document.toPlainText().count(QStringLiteral("word")), 4);

        AdviceCardView card;
        card.resize(400, 600);
        AdviceCardView::Content content;
        content.render = AdvisoryRender::parse(stack + QStringLiteral("\n- ") + stack + QStringLiteral("\n\nDetail ") + stack);
        content.slot = {content.render->headline, HeadlineSlot::Kind::sayThis};
        content.accent = QColor(100, 200, 255);
        card.setContent(content);
        card.setDetailOpen(true);
        auto *headline = card.findChild<FittedLabel *>(QStringLiteral("cardHeadline"));
        auto *bullet = card.findChild<WrappingLabel *>(QStringLiteral("cardBullet"));
        ASSERT_NE(headline, nullptr);
        ASSERT_NE(bullet, nullptr);
        ASSERT_NE(card.detailView(), nullptr);
        for (const QString &shown : {headline->text(), bullet->text(), card.detailView()->toPlainText()}) {
            EXPECT_LE(longestMarkRun(shown), MarkStacks::maxMarks);
        }
        EXPECT_TRUE(headline->text().contains(QStringLiteral("word")));
        EXPECT_TRUE(bullet->text().endsWith(QStringLiteral(" word")));
        EXPECT_TRUE(card.detailView()->toPlainText().contains(QStringLiteral("Detail a")));
    }
}
