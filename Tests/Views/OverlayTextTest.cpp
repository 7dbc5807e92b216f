// What the overlay's views do with text from outside: long unbroken runs,
// emoji, long lines and the cost of each.
#include "EmojiPictures.h"
#include "FittedLabel.h"
#include "MarkdownDocument.h"
#include "MarkdownView.h"
#include "RollingTranscriptLine.h"
#include "ShownText.h"
#include "WrappingLabel.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>

#include <algorithm>
#include <functional>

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

// The emoji of the fixtures below: a check, a cross, a warning with its
// presentation selector, a family of four, a thumb with a skin tone, a flag.
const QStringList emoji = {QStringLiteral("\u2705"), QStringLiteral("\u274C"), QStringLiteral("\u26A0\uFE0F"),
                           QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"),
                           QStringLiteral("\U0001F44D\U0001F3FD"), QStringLiteral("\U0001F1E9\U0001F1EA")};

// A plan comparison whose cells are emoji, then bullets with emoji among their words.
QString emojiAnswer()
{
    QString text = QStringLiteral("| Feature | Free | Team | Pro |\n|---|---|---|---|\n");
    for (int row = 0; row < 8; ++row) {
        text += QStringLiteral("| Feature %1 |").arg(row);
        for (int column = 0; column < 3; ++column)
            text += QLatin1Char(' ') + emoji[(row + column) % 3] + QStringLiteral(" |");
        text += QLatin1Char('\n');
    }
    text += QLatin1Char('\n');
    for (int bullet = 0; bullet < 6; ++bullet)
        text += QStringLiteral("- Step %1: ship it %2 and tell %3 in %4\n").arg(bullet).arg(emoji[bullet % 6], emoji[3], emoji[5]);
    return text;
}

// How many characters of the fixtures' emoji a text still holds.
qsizetype emojiCharactersIn(const QString &text)
{
    return std::count_if(text.begin(), text.end(), [](QChar c) {
        return c.isHighSurrogate() || c == QChar(0x2705) || c == QChar(0x274C) || c == QChar(0x26A0);
    });
}

// Qt 6.4 decodes a colour emoji's compressed picture each time its text is
// laid out or painted (a table of check marks cost several times the same
// table of words). The answer's document never hands an emoji to Qt's text
// layout: each is one object the size of the emoji, drawn from a picture,
// and a copy gives the characters that were sent.
TEST(EmojiTest, AnAnswersEmojiAreObjectsOfTheirOwnAndCopyAsWritten)
{
    const QString answer = emojiAnswer();
    MarkdownView view(MarkdownStyle::document());
    view.resize(500, 400);
    view.setMarkdown(answer);
    int objects = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        EXPECT_EQ(emojiCharactersIn(block.text()), 0) << block.text().toStdString();
        for (auto it = block.begin(); !it.atEnd(); ++it)
            objects += it.fragment().charFormat().isCharFormat() && it.fragment().charFormat().objectType() != 0;
    }
    EXPECT_EQ(objects, 8 * 3 + 6 * 3);
    view.selectAll();
    view.copy();
    const QString copied = QApplication::clipboard()->text();
    for (int row = 0; row < 8; ++row)
        EXPECT_TRUE(copied.contains(emoji[(row + 2) % 3])) << row;
    EXPECT_TRUE(copied.contains(QStringLiteral("Step 3: ship it %1 and tell %1 in %2").arg(emoji[3], emoji[5])))
        << copied.toStdString();
}

// Each emoji is pictured once for its size, whatever view shows it and
// however often it is laid out and painted again: the answer's document, the
// card's headline, a bullet or a notice, resized to three widths twice.
TEST(EmojiTest, EachEmojiIsPicturedOncePerSize)
{
    EmojiPictures &pictures = EmojiPictures::instance();
    ASSERT_FALSE(pictures.family().isEmpty()) << "the tests need a colour emoji font (fonts-noto-color-emoji)";
    pictures.clear();
    QImage image(QSize(700, 500), QImage::Format_ARGB32_Premultiplied);
    MarkdownView document(MarkdownStyle::document());
    document.setMarkdown(emojiAnswer());
    FittedLabel headline(3);
    headline.setFullText(emoji.join(QStringLiteral(" and ")).repeated(20));
    WrappingLabel bullet(emoji.join(QStringLiteral(" then ")).repeated(20));
    const auto showAll = [&] {
        for (int width : {500, 700, 600}) {
            document.resize(width, 400);
            document.document()->setTextWidth(width);
            document.render(&image);
            headline.resize(width, headline.heightForWidth(width));
            headline.render(&image);
            bullet.resize(width, bullet.heightForWidth(width));
            bullet.render(&image);
            // Pictures left for a later turn are made there.
            QCoreApplication::processEvents();
        }
    };
    showAll();
    const int made = pictures.picturesMade();
    // Six emoji in the document's body size; in the headline's and the bullet's size at most as many again each.
    EXPECT_GE(made, 6);
    EXPECT_LE(made, 3 * 6);
    showAll();
    showAll();
    EXPECT_EQ(pictures.picturesMade(), made);
}

// A view is only as costly as what it shows: fed the same text 1,600 and
// 16,000 characters long (an unbroken run from a server, a line of speech,
// emoji), the headline that shows three lines of it and the pill's line that
// shows its end lay out about as many characters either way; a notice, which
// shows (and scrolls) all of it, lays out about ten times as many, no more,
// across three widths.
TEST(LongLineTest, AViewDoesWorkBoundedByWhatItShows)
{
    QImage image(QSize(600, 400), QImage::Format_ARGB32_Premultiplied);
    const struct
    {
        const char *name;
        std::function<void(const QString &)> show;
        double most; // the longer text may lay out this many times the characters of the shorter
    } views[] = {
        {"the card's headline",
         [&](const QString &text) {
             FittedLabel headline(3);
             headline.resize(500, 100);
             headline.setFullText(text);
             for (int width : {400, 600, 500}) {
                 headline.resize(width, headline.heightForWidth(width));
                 headline.render(&image);
             }
         },
         2},
        {"the pill's transcript line",
         [&](const QString &text) {
             RollingTranscriptLine line;
             line.setText(text);
             for (int width : {300, 400, 350}) {
                 line.resize(width, 20);
                 line.render(&image);
             }
         },
         2},
        {"a notice",
         [&](const QString &text) {
             WrappingLabel notice(text);
             for (int width : {400, 600, 500}) {
                 notice.resize(width, notice.heightForWidth(width));
                 notice.render(&image, QPoint(), QRegion(0, 0, width, 100));
             }
         },
         12},
    };
    const auto laidOutBy = [](const std::function<void()> &work) {
        const qint64 before = ShownText::charactersLaidOut();
        work();
        return ShownText::charactersLaidOut() - before;
    };
    for (const auto &view : views) {
        SCOPED_TRACE(view.name);
        for (const QString &unit : {QStringLiteral("w"), QStringLiteral("word "), emoji[3]}) {
            const QString small = unit.repeated(1600 / unit.size());
            const QString large = unit.repeated(16000 / unit.size());
            const qint64 smallWork = laidOutBy([&] { view.show(small); });
            const qint64 largeWork = laidOutBy([&] { view.show(large); });
            ASSERT_GT(smallWork, 0);
            EXPECT_LE(double(largeWork), double(smallWork) * view.most)
                << unit.size() << "-character units: " << smallWork << " characters laid out, then " << largeWork;
        }
    }
}

// The pill's line shows the newest words of a long line, cut between whole
// characters: an emoji at its end shows whole.
TEST(LongLineTest, ThePillShowsTheEndOfALongLineWhole)
{
    const QString line = QStringLiteral("word ").repeated(20000) + emoji.join(QLatin1Char(' '));
    RollingTranscriptLine pill;
    pill.setText(line);
    pill.resize(300, 20);
    const QString shown = pill.shownText();
    ASSERT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(line.endsWith(shown.mid(1)));
    EXPECT_TRUE(shown.endsWith(emoji.join(QLatin1Char(' '))));
    EXPECT_LT(shown.size(), 200);
}

} // namespace
