// What the overlay's views do with text from outside: long unbroken runs,
// emoji, long lines and the cost of each.
#include "MarkdownDocument.h"
#include "MarkdownView.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Whether `position` in a shown text falls between two grapheme clusters of
// the text as written (without the zero-width spaces the view put in).
bool atClusterBoundary(const QString &shown, qsizetype position)
{
    const QString written = QString(shown).remove(QChar(0x200B));
    const qsizetype at = position - shown.left(position).count(QChar(0x200B));
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, written);
    clusters.setPosition(at);
    return clusters.isAtBoundary();
}

// Runs of emoji sequences and letters with marks, without a space: the
// places a view gives such a run to wrap (zero-width spaces) and the places
// its lines start fall between whole characters, never inside a family
// joined by U+200D, a skin tone or a flag.
const struct
{
    const char *name;
    QString run;
} unbrokenRuns[] = {
    {"families", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466").repeated(10)},
    {"skin tones", QStringLiteral("xyz") + QStringLiteral("\U0001F44D\U0001F3FD").repeated(40)},
    {"flags", QStringLiteral("xy") + QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7").repeated(20)},
    {"marks", QStringLiteral("e\u0301\u0323").repeated(60)},
};

TEST(LongRunBreakTest, ADocumentBreaksLongRunsOnlyBetweenWholeCharacters)
{
    for (const auto &test : unbrokenRuns) {
        SCOPED_TRACE(test.name);
        MarkdownView view(MarkdownStyle::document());
        view.resize(160, 300);
        view.setMarkdown(test.run);
        view.document()->setTextWidth(160);
        int breaks = 0;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            const QString text = block.text();
            for (qsizetype at = text.indexOf(QChar(0x200B)); at >= 0; at = text.indexOf(QChar(0x200B), at + 1)) {
                ++breaks;
                EXPECT_TRUE(atClusterBoundary(text, at)) << "a break at " << at;
            }
            const QTextLayout *layout = block.layout();
            for (int line = 1; line < layout->lineCount(); ++line)
                EXPECT_TRUE(atClusterBoundary(text, layout->lineAt(line).textStart())) << "line " << line;
        }
        EXPECT_GT(breaks, 0);
        view.selectAll();
        view.copy();
        EXPECT_EQ(QApplication::clipboard()->text().trimmed(), test.run);
    }
}

} // namespace
