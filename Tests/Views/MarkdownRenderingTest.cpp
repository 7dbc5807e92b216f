#include "InertTextDocument.h"
#include "MarkdownDocument.h"
#include "MarkdownView.h"

#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QTextBoundaryFinder>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

QString fullHtml(const QString &markdown)
{
    InertTextDocument document;
    document.setDocumentMargin(0);
    MarkdownDocument::render(&document, markdown, MarkdownStyle::document());
    return document.toHtml();
}

// Every fragment of the document's text, frames and tables included.
template<typename F>
void forEachFragment(QTextDocument &document, F visit)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            visit(it.fragment());
    }
}

QStringList anchors(QTextDocument &document)
{
    QStringList result;
    forEachFragment(document, [&](const QTextFragment &fragment) {
        if (fragment.charFormat().isAnchor())
            result.append(fragment.charFormat().anchorHref());
    });
    return result;
}

TEST(MarkdownSafetyTest, RawHtmlShowsAsTextAndUnsafeLinksAreDropped)
{
    InertTextDocument document;
    MarkdownDocument::render(&document,
                             QStringLiteral("<script>alert(1)</script>\n\nHello <b>bold</b> <img src=x onerror=y>\n\n"
                                            "[a](javascript:alert(1)) [b](file:///etc/passwd) "
                                            "[c](data:text/html,<b>x</b>) [d](https://example.com/ok) "
                                            "[e](relative/page.html) [f](http://example.org) <javascript:evil()>"),
                             MarkdownStyle::document());
    const QString text = document.toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("<script>alert(1)</script>")));
    EXPECT_TRUE(text.contains(QStringLiteral("Hello <b>bold</b> <img src=x onerror=y>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<javascript:evil()>")));
    for (const char *label : {"a", "b", "c", "d", "e", "f"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(label))) << label;
    EXPECT_EQ(anchors(document), (QStringList{QStringLiteral("https://example.com/ok"), QStringLiteral("http://example.org")}));
}

TEST(MarkdownSafetyTest, ImagesAreNeverLoadedAndShowTheirAltText)
{
    MarkdownView view(MarkdownStyle::document());
    EXPECT_FALSE(view.openLinks());
    EXPECT_FALSE(view.openExternalLinks());
    const QStringList targets = {QStringLiteral("http://127.0.0.1:9/a.png"), QStringLiteral("file:///etc/hostname"),
                                 QStringLiteral("img/relative.png"),
                                 QStringLiteral("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==")};
    QString markdown;
    for (int i = 0; i < targets.size(); ++i)
        markdown += QStringLiteral("![alt%1](%2) ").arg(i).arg(targets[i]);
    view.setMarkdown(markdown);
    for (int i = 0; i < targets.size(); ++i)
        EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("alt%1").arg(i)));
    bool hasImage = false;
    forEachFragment(*view.document(), [&](const QTextFragment &fragment) {
        hasImage = hasImage || fragment.charFormat().isImageFormat();
    });
    EXPECT_FALSE(hasImage);
    for (const QString &target : targets) {
        EXPECT_TRUE(view.loadResource(QTextDocument::ImageResource, QUrl(target)).isNull()) << target.toStdString();
        EXPECT_TRUE(static_cast<InertTextDocument *>(view.document())->loadResource(QTextDocument::ImageResource, QUrl(target)).isNull());
    }
    // Even HTML put into the document by hand loads nothing.
    view.document()->setHtml(QStringLiteral("<img src=\"%1\" alt=\"x\">").arg(targets[1]));
    EXPECT_TRUE(view.document()->resource(QTextDocument::ImageResource, QUrl(targets[1])).isNull());
}

TEST(MarkdownSafetyTest, AClickOpensOnlyHttpLinks)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *view = new MarkdownView(MarkdownStyle::document());
    layout->addWidget(view);
    QList<QUrl> opened;
    view->setLinkOpener([&](const QUrl &url) { opened.append(url); });
    view->setMarkdown(QStringLiteral("[open](https://example.com/x) and [no](javascript:alert(1))"));
    host.resize(400, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, TestEnvironment::windowExposeTimeoutMs));

    const auto clickOn = [&](int position) {
        QTextCursor cursor(view->document());
        cursor.setPosition(position);
        const QPoint point = view->cursorRect(cursor).center() + QPoint(2, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
    };
    const QString text = view->toPlainText();
    clickOn(int(text.indexOf(QStringLiteral("open"))) + 1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://example.com/x")));
    clickOn(int(text.indexOf(QStringLiteral("no"))) + 1);
    EXPECT_EQ(opened.size(), 1);
    // Whatever reaches the click handler, only http(s) opens.
    Q_EMIT view->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    Q_EMIT view->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    EXPECT_EQ(opened.size(), 1);
}

TEST(MarkdownSafetyTest, HostileNestingAndHugeTablesRender)
{
    MarkdownView view(MarkdownStyle::document());
    view.resize(500, 300);
    view.setMarkdown(QString(QStringLiteral(">")).repeated(10000) + QStringLiteral(" deep quote"));
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("deep quote")));
    view.setMarkdown(QString(QStringLiteral("- ")).repeated(10000) + QStringLiteral("deep list"));
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("deep list")));
    view.setMarkdown(QString(QStringLiteral("1. ")).repeated(10000) + QStringLiteral("deep numbers"));
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("deep numbers")));

    QString table = QStringLiteral("| a | b | c | d | e |\n|---|:-:|--:|---|---|\n");
    for (int row = 0; row < 1000; ++row)
        table += QStringLiteral("| %1 | x | y | z | w |\n").arg(row);
    view.setMarkdown(table);
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("999")));
    EXPECT_GT(view.document()->size().height(), 1000);
}

bool hasTable(QTextDocument &document)
{
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        if (qobject_cast<QTextTable *>(frame))
            return true;
    }
    return false;
}

// Every cell of the tables an answer lays out as tables, as the parser pads
// them (every row as wide as the header).
qint64 tableCells(QTextDocument &document)
{
    qint64 cells = 0;
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            cells += qint64(table->rows()) * table->columns();
    }
    return cells;
}

// A header of `columns` cells, its delimiter row, then `rows` rows of one word each.
QString oneWordRowsTable(int columns, int rows)
{
    QString table = QStringLiteral("|") + QStringLiteral("h|").repeated(columns) + QLatin1Char('\n');
    table += QStringLiteral("|") + QStringLiteral("-|").repeated(columns) + QLatin1Char('\n');
    for (int row = 0; row < rows; ++row)
        table += QStringLiteral("w%1\n").arg(row);
    return table;
}

// The cells of a text's tables as the parser pads them: each row as wide as
// its table's header (the line above a delimiter row), down to a blank line.
qint64 tableCellsWritten(const QString &markdown)
{
    qint64 cells = 0;
    int columns = 0;
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            columns = 0;
        else if (i + 1 < lines.size() && lines[i + 1].startsWith(QStringLiteral("|-")))
            columns = int(lines[i].count(QLatin1Char('|'))) - 1;
        if (columns > 0 && !lines[i].startsWith(QStringLiteral("|-")))
            cells += columns;
    }
    return cells;
}

// A header of `columns` cells and `rows` rows of full cells ("P r3c2"), each
// cell named by `prefix`, its row and its column.
QString fullRowsTable(const QString &prefix, int columns, int rows)
{
    QString table = QStringLiteral("|");
    for (int column = 1; column <= columns; ++column)
        table += QStringLiteral(" %1 %2 |").arg(prefix).arg(column);
    table += QStringLiteral("\n|") + QStringLiteral("---|").repeated(columns) + QLatin1Char('\n');
    for (int row = 1; row <= rows; ++row) {
        table += QLatin1Char('|');
        for (int column = 1; column <= columns; ++column)
            table += QStringLiteral(" %1 r%2c%3 |").arg(prefix).arg(row).arg(column);
        table += QLatin1Char('\n');
    }
    return table;
}

// The parser pads every short row to the header's width: a 1.8 KB answer of
// one-word rows under a 300-column header would be 90,000 cells. A table of
// more than 32 columns, or one the parser would pad to more cells than an
// answer may have parsed, stays the text it was written as; the rows of one
// past the answer's budget of cells give way to a line that says so. Code keeps
// its text as written.
TEST(MarkdownTableTest, AWideOrHugeTableShowsAsText)
{
    QString full;
    for (int row = 0; row < 200; ++row)
        full += QStringLiteral("| %1 | x | y | z | w |\n").arg(row);
    const QString fiveColumns = QStringLiteral("| a | b | c | d | e |\n|---|---|---|---|---|\n");
    const auto indented = [](QString text, const QString &prefix) {
        return prefix + text.replace(QStringLiteral("\n"), QStringLiteral("\n") + prefix);
    };
    struct Case
    {
        const char *name;
        QString markdown;
        bool asText;
        QString shows;
    };
    const QList<Case> cases = {
        {"300 columns, 300 one-word rows", oneWordRowsTable(300, 300), true, QStringLiteral("|h|h|h|")},
        {"33 columns", oneWordRowsTable(33, 2), true, QStringLiteral("|-|-|-|")},
        {"32 columns", oneWordRowsTable(32, 2), false, QStringLiteral("w1")},
        {"201 rows of 5 (1,005 cells): a line says the last row is left out", fiveColumns + full, false,
         QStringLiteral("(1 more row of this table not shown")},
        {"200 rows of 5 (1,000 cells)", fiveColumns + full.section(QLatin1Char('\n'), 0, 198) + QLatin1Char('\n'), false,
         QStringLiteral("198")},
        {"32 columns, 1,000 one-word rows", oneWordRowsTable(32, 1000), true, QStringLiteral("|h|h|h|")},
        {"in a list item", QStringLiteral("- item\n\n") + indented(oneWordRowsTable(40, 1), QStringLiteral("  ")), true,
         QStringLiteral("w0")},
        {"in a quote", indented(oneWordRowsTable(40, 1), QStringLiteral("> ")), true, QStringLiteral("|-|-|-|")},
        {"in a code block", QStringLiteral("```\n") + oneWordRowsTable(40, 1) + QStringLiteral("```\n"), true,
         QStringLiteral("|-|-|-|")},
        // The parser's table scanner counts vertical tabs and form feeds as
        // spaces, and ends a line at "\r" as at "\n": the table stays the
        // text it was written as.
        {"vertical tabs in the delimiter row", QStringLiteral("|") + QStringLiteral("h|").repeated(40) + QStringLiteral("\n|")
             + QStringLiteral("-\v|").repeated(40) + QStringLiteral("\nw0\n"), true, QStringLiteral("|h|h|h|")},
        {"form feeds in the delimiter row", QStringLiteral("|") + QStringLiteral("h|").repeated(40) + QStringLiteral("\n|")
             + QStringLiteral("\f-\f|").repeated(40) + QStringLiteral("\nw0\n"), true, QStringLiteral("|h|h|h|")},
        {"lines ending in \\r", oneWordRowsTable(40, 2).replace(QLatin1Char('\n'), QLatin1Char('\r')), true,
         QStringLiteral("|h|h|h|")},
        {"lines ending in \\r\\n", oneWordRowsTable(40, 2).replace(QStringLiteral("\n"), QStringLiteral("\r\n")), true,
         QStringLiteral("|h|h|h|")},
        {"32 columns, lines ending in \\r", oneWordRowsTable(32, 2).replace(QLatin1Char('\n'), QLatin1Char('\r')), false,
         QStringLiteral("w1")},
        // The parser splits a row into cells in time that grows with the
        // square of its pipes: a row of more cells than a table may have
        // keeps its table the text it was written as.
        {"a row of 6,000 pipes", QStringLiteral("|a|b|\n|-|-|\n") + QString(6000, QLatin1Char('|')) + QLatin1Char('\n'), true,
         QStringLiteral("|||||||||")},
        {"a row of 64 cells", QStringLiteral("|a|b|\n|-|-|\n") + QString(63, QLatin1Char('|')) + QLatin1Char('\n'), false,
         QStringLiteral("a")},
        {"a long row in a list item", QStringLiteral("- |a|b|\n  |-|-|\n  ") + QString(3000, QLatin1Char('|')) + QLatin1Char('\n'),
         true, QStringLiteral("|||||||||")},
        // An indented line after a table is code: it keeps its text as written.
        {"indented after a table", QStringLiteral("| a | b |\n|---|---|\n    |") + QStringLiteral("-|").repeated(40)
             + QStringLiteral("\n"), false, QStringLiteral("|-|-|-|")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        MarkdownView view(MarkdownStyle::document());
        view.resize(600, 400);
        view.setMarkdown(test.markdown);
        EXPECT_EQ(hasTable(*view.document()), !test.asText);
        const QString text = view.toPlainText();
        EXPECT_TRUE(text.contains(test.shows)) << text.left(300).toStdString();
        // Neither the parser's padding nor anything added to keep it out shows.
        EXPECT_FALSE(text.contains(QStringLiteral("|  |")));
        EXPECT_FALSE(text.contains(QLatin1Char('\\')));
    }

    // A line that opens a list item is never a delimiter row, whatever follows.
    MarkdownView view(MarkdownStyle::document());
    view.setMarkdown(QStringLiteral("Paragraph\n- |") + QStringLiteral("-|").repeated(40) + QLatin1Char('\n'));
    const QTextBlock item = view.document()->lastBlock().previous();
    ASSERT_NE(item.textList(), nullptr) << view.toPlainText().toStdString();
    EXPECT_TRUE(item.text().startsWith(QStringLiteral("|-|-|"))) << item.text().toStdString();

    // A table that shows as text, or stops at a line past its first rows,
    // streams like any block: each increment equals a whole render, across
    // the steps from table to text (the 10 x 10 table fits, the 40-column one
    // never does, the first 10 x 60 table fits, the second keeps 30 rows and
    // the third none).
    InertTextDocument document;
    document.setDocumentMargin(0);
    MarkdownDocument incremental(&document, MarkdownStyle::document());
    const QString streamed = QStringLiteral("Before\n\n") + oneWordRowsTable(10, 9) + QStringLiteral("\nAfter ")
        + oneWordRowsTable(40, 2) + QStringLiteral("\n") + oneWordRowsTable(10, 59) + QStringLiteral("\n")
        + oneWordRowsTable(10, 59) + QStringLiteral("\n") + oneWordRowsTable(10, 9);
    for (qsizetype end = 60; end < streamed.size() + 60; end += 60) {
        const QString text = streamed.left(end);
        incremental.setMarkdown(text);
        ASSERT_EQ(document.toHtml(), fullHtml(text)) << "after: " << text.toStdString();
    }
    EXPECT_EQ(tableCells(document), 1000);
}

// One budget of table cells for the whole answer, counted by what they cost
// (about 1,000 short cells; longer texts and wide tables count more): Qt lays
// a text table out cell by cell, at every width it is asked about. An answer's usual tables
// (a 20-row price list and a 12-row summary) are laid out whole; the rows of a
// table past what the tables before it left give way to one line that says so
// (five tables that the parser pads to 4,992 cells each once took seconds a
// render), and a table with no room left is one such line.
TEST(MarkdownTableTest, AnAnswersTablesShareOneBudgetOfCells)
{
    const auto repeated = [](const QString &unit, int times) { return unit.repeated(times); };
    const QString small = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\n");
    const QString left = QStringLiteral("the answer's tables are more than the overlay lays out at once. Copy the answer "
                                        "for all of it.)");
    struct Case
    {
        const char *name;
        QString markdown;
        int tables;     // laid out as tables
        QString shows;  // the line about tables not laid out
    };
    const QList<Case> cases = {
        {"a 20-row price list and a 12-row summary (314 cells)",
         fullRowsTable(QStringLiteral("P"), 10, 20) + QStringLiteral("\nAnd the summary:\n\n")
             + fullRowsTable(QStringLiteral("S"), 8, 12),
         2, QString()},
        {"five tables padded to 32 x 156", repeated(oneWordRowsTable(32, 155) + QLatin1Char('\n'), 5), 1,
         QStringLiteral("(135 more rows of this table not shown: ") + left},
        // Longer texts in cells cost more to lay out, and so does a wide table.
        {"100 rows of ten cells of 14 characters", fullRowsTable(QStringLiteral("Plan tier"), 10, 99), 1,
         QStringLiteral("(32 more rows of this table not shown: ") + left},
        {"32 x 30 of one letter", oneWordRowsTable(32, 29), 1, QStringLiteral("(9 more rows of this table not shown: ") + left},
        {"330 tables of 2 x 2", repeated(small, 330), 250, QStringLiteral("(A table of 2 rows is not shown: ") + left},
        {"32 x 30 tables", repeated(oneWordRowsTable(32, 29) + QLatin1Char('\n'), 3), 1,
         QStringLiteral("(A table of 30 rows is not shown: ") + left},
        {"in list items and quotes",
         repeated(QStringLiteral("- item\n\n  | a | b |\n  |---|---|\n  | 1 | 2 |\n\n> | a | b |\n> |---|---|\n> | 1 | 2 |\n\n"), 130),
         250, QStringLiteral("(A table of 2 rows is not shown: ") + left},
        {"a 1,000-cell table, then one more cell", oneWordRowsTable(10, 99) + QStringLiteral("\n| x |\n|---|\n"), 1,
         QStringLiteral("(A table of 1 rows is not shown: ") + left},
        {"an answer's usual tables", oneWordRowsTable(6, 20) + QStringLiteral("\nBetween\n\n") + oneWordRowsTable(4, 12), 2,
         QString()},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        MarkdownView view(MarkdownStyle::document());
        view.resize(600, 400);
        view.setMarkdown(test.markdown);
        int tables = 0;
        for (QTextFrame *frame : view.document()->rootFrame()->childFrames())
            tables += qobject_cast<QTextTable *>(frame) ? 1 : 0;
        EXPECT_EQ(tables, test.tables);
        EXPECT_LE(tableCells(*view.document()), 1000);
        if (test.shows.isEmpty()) {
            // Every row is in its table (a header and the rows under it).
            EXPECT_EQ(tableCells(*view.document()), tableCellsWritten(test.markdown));
        }
        const QString text = MarkdownDocument::writtenText(view.toPlainText());
        if (test.shows.isEmpty())
            EXPECT_FALSE(text.contains(QStringLiteral("not shown"))) << text.right(200).toStdString();
        else
            EXPECT_TRUE(text.contains(test.shows)) << text.right(300).toStdString();
        // No row of a table turns into text between pipes.
        EXPECT_FALSE(text.contains(QStringLiteral(" | "))) << text.right(200).toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("|  |")));
    }
}

// An ordered list counts from the number it starts with, also where a code
// block splits it (the part after the fence starts at its own number).
TEST(MarkdownListTest, OrderedListsKeepTheirStartNumbers)
{
    struct Case
    {
        QString markdown;
        QStringList markers;
    };
    const QList<Case> cases = {
        {QStringLiteral("3. third\n4. fourth\n"), {QStringLiteral("3."), QStringLiteral("4.")}},
        {QStringLiteral("3. third\n4. fourth\n\n```\ncode\n```\n\n5. fifth\n"),
         {QStringLiteral("3."), QStringLiteral("4."), QStringLiteral("5.")}},
        {QStringLiteral("0. zero\n1. one\n"), {QStringLiteral("0."), QStringLiteral("1.")}},
        {QStringLiteral("7) seven\n8) eight\n"), {QStringLiteral("7)"), QStringLiteral("8)")}},
        {QStringLiteral("1. one\n2. two\n"), {QStringLiteral("1."), QStringLiteral("2.")}},
        {QStringLiteral("- outer\n\n  4. four\n  5. five\n- next\n"), {QStringLiteral("4."), QStringLiteral("5.")}},
        // Every item keeps the number it is written with, whatever it starts with.
        {QStringLiteral("1. Check the logs\n2. ```\n   tail -f app.log\n   ```\n3. Tell the team\n"),
         {QStringLiteral("1."), QStringLiteral("2."), QStringLiteral("3.")}},
        {QStringLiteral("1. one\n2. - nested\n   - list\n3. three\n"), {QStringLiteral("1."), QStringLiteral("2."), QStringLiteral("3.")}},
        {QStringLiteral("1. one\n2. | a | b |\n   |---|---|\n   | 1 | 2 |\n3. three\n"),
         {QStringLiteral("1."), QStringLiteral("2."), QStringLiteral("3.")}},
        {QStringLiteral("1. one\n2.\n3. three\n"), {QStringLiteral("1."), QStringLiteral("2."), QStringLiteral("3.")}},
        {QStringLiteral("1. one\n\n2. ***\n\n3. three\n"), {QStringLiteral("1."), QStringLiteral("2."), QStringLiteral("3.")}},
        {QStringLiteral("1. one\n3. three\n7. seven\n"), {QStringLiteral("1."), QStringLiteral("3."), QStringLiteral("7.")}},
        {QStringLiteral("> 2) two\n>\n>    ```\n>    code\n>    ```\n> 3) three\n"), {QStringLiteral("2)"), QStringLiteral("3)")}},
    };
    const QRegularExpression numberAsText(QStringLiteral("^(\\d+[.)]) "));
    for (const Case &test : cases) {
        SCOPED_TRACE(test.markdown.toStdString());
        InertTextDocument document;
        MarkdownDocument::render(&document, test.markdown, MarkdownStyle::document());
        QStringList markers;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const QRegularExpressionMatch match = numberAsText.match(block.text());
            if (block.textList() && block.textList()->format().style() == QTextListFormat::ListDecimal)
                markers.append(block.textList()->itemText(block));
            else if (match.hasMatch())
                markers.append(match.captured(1));
        }
        EXPECT_EQ(markers, test.markers);
    }

    // A number written as text hangs in the indent: the item's wrapped lines
    // start where its text does, as in a list that counts from 1.
    MarkdownView view(MarkdownStyle::document());
    view.resize(240, 400);
    view.setMarkdown(QStringLiteral("3. an item long enough to wrap onto a second and a third line here\n"));
    const QTextBlock block = view.document()->begin();
    ASSERT_GT(block.layout()->lineCount(), 1);
    const QTextLine first = block.layout()->lineAt(0);
    EXPECT_NEAR(first.cursorToX(int(QStringLiteral("3. ").size())), block.layout()->lineAt(1).x(), 0.5);
    EXPECT_GT(first.x(), 0);
}

// A number hangs left of its item's text, all of it inside the view, with the
// item's text starting after it: the list makes room for its widest number.
TEST(MarkdownListTest, WideNumbersShowWhole)
{
    QString hundred;
    for (int item = 1; item <= 100; ++item)
        hundred += QStringLiteral("%1. item\n").arg(item);
    const QStringList answers = {
        QStringLiteral("2019. the year\n2020. the next\n"),
        QStringLiteral("100. a hundred\n"),
        hundred,
        QStringLiteral("123456789) nine digits\n"),
        QStringLiteral("- outer\n\n  2019. inner\n\n        100000. innermost\n"),
        QStringLiteral("> 2019. quoted\n"),
        QStringLiteral("2019. ```\n      code\n      ```\n"),
    };
    const QRegularExpression number(QStringLiteral("^\\d+[.)] "));
    for (const QString &answer : answers) {
        SCOPED_TRACE(answer.left(40).toStdString());
        MarkdownView view(MarkdownStyle::document());
        view.resize(400, 300);
        view.setMarkdown(answer);
        QStringList shown;
        qreal previousTextStart = 0;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            if (block.layout()->lineCount() == 0)
                continue;
            const QRegularExpressionMatch match = number.match(block.text());
            const QRectF rect = view.document()->documentLayout()->blockBoundingRect(block);
            const QTextLine line = block.layout()->lineAt(0);
            const qreal textStart = rect.left() + line.cursorToX(match.hasMatch() ? int(match.capturedLength()) : 0);
            if (match.hasMatch()) {
                shown.append(match.captured().trimmed());
                const qreal markerStart = rect.left() + line.x();
                EXPECT_GE(markerStart, 0) << block.text().toStdString();
                EXPECT_LT(markerStart, textStart) << block.text().toStdString();
                // A nested number stays right of where its enclosing item's text starts.
                if (block.text().contains(QStringLiteral("inner"))) {
                    EXPECT_GE(markerStart, previousTextStart - 0.5) << block.text().toStdString();
                }
            }
            previousTextStart = textStart;
        }
        QStringList written;
        for (const QString &line : answer.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^[-> ]*(\\d+[.)]) ")).match(line);
            if (match.hasMatch())
                written.append(match.captured(1));
        }
        EXPECT_EQ(shown, written);
    }
}

// Where a block's text starts in the view, from the left (a table cell's
// block lies inside its table's frame).
qreal textStart(QTextDocument &document, const QTextBlock &block)
{
    const QRectF rect = document.documentLayout()->blockBoundingRect(block);
    return rect.left() + block.layout()->lineAt(0).x();
}

QTextTable *firstTable(QTextDocument &document)
{
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            return table;
    }
    return nullptr;
}

// A table over what remains of the answer's budget of cells keeps the rows that
// fit as a table, its header first; one line after it says how many rows are
// left out, and the answer goes on under it.
TEST(MarkdownTableTest, ATableOverTheBudgetKeepsItsFirstRowsAsATable)
{
    MarkdownView view(MarkdownStyle::document());
    view.resize(600, 400);
    view.setMarkdown(oneWordRowsTable(10, 149) + QStringLiteral("\nAfter the table."));
    QTextTable *table = firstTable(*view.document());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columns(), 10);
    ASSERT_EQ(table->rows(), 100);
    EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("h"));
    EXPECT_EQ(table->cellAt(99, 0).firstCursorPosition().block().text(), QStringLiteral("w98"));
    QTextCursor after(view.document());
    after.setPosition(table->lastPosition() + 1);
    EXPECT_EQ(after.block().text(), QStringLiteral("(50 more rows of this table not shown: the answer's tables are more "
                                                   "than the overlay lays out at once. Copy the answer for all of it.)"));
    EXPECT_EQ(after.block().next().text(), QStringLiteral("After the table."));
}

// Every item of a bullet list shows its bullet, whatever it starts with
// (code, a table, a rule) and when it is empty; a table or code block in an
// item stands under the item's text, as its paragraphs do.
TEST(MarkdownListTest, EveryItemShowsItsMarkerAndItsBlocksStandUnderItsText)
{
    InertTextDocument document;
    MarkdownDocument::render(&document,
                             QStringLiteral("- ```\n  code\n  ```\n- | a | b |\n  |---|---|\n  | 1 | 2 |\n- ***\n-\n- text\n"),
                             MarkdownStyle::document());
    int bullets = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.textList() && block.textList()->format().style() == QTextListFormat::ListDisc)
            ++bullets;
    }
    EXPECT_EQ(bullets, 5) << document.toPlainText().toStdString();

    const struct
    {
        const char *name;
        QString markdown;
    } nested[] = {
        {"a table under a bullet", QStringLiteral("- Compare the offers\n\n  | a | b |\n  |---|---|\n  | 1 | 2 |\n")},
        {"a table under a number", QStringLiteral("2. Compare the offers\n\n   | a | b |\n   |---|---|\n   | 1 | 2 |\n")},
        {"a table in a quoted item", QStringLiteral("> - Compare the offers\n>\n>   | a | b |\n>   |---|---|\n>   | 1 | 2 |\n")},
        {"a code block under a bullet", QStringLiteral("- Run this\n\n  ```\n  make\n  ```\n")},
    };
    for (const auto &test : nested) {
        SCOPED_TRACE(test.name);
        MarkdownView view(MarkdownStyle::document());
        view.resize(500, 400);
        view.setMarkdown(test.markdown);
        QTextDocument &doc = *view.document();
        QTextCursor inner(&doc);
        if (QTextTable *table = firstTable(doc))
            inner = table->cellAt(0, 0).firstCursorPosition();
        else
            inner.setPosition(doc.find(QStringLiteral("make")).selectionStart());
        const qreal innerText = textStart(doc, inner.block());
        // The number hangs left of the text it marks: compare with the words after it.
        const QTextBlock first = doc.begin();
        const int words = int(first.text().indexOf(QStringLiteral("Compare"))) >= 0
            ? int(first.text().indexOf(QStringLiteral("Compare")))
            : int(first.text().indexOf(QStringLiteral("Run")));
        const qreal wordsStart = doc.documentLayout()->blockBoundingRect(first).left() + first.layout()->lineAt(0).cursorToX(words);
        EXPECT_GE(innerText, wordsStart - 0.5);
        EXPECT_LT(innerText, wordsStart + 20);
    }
}

// The text each block of a rendered answer shows (a line break inside a
// block stays U+2028), table cells included, as written; empty blocks left out.
QString blockTexts(QTextDocument &document)
{
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!block.text().isEmpty())
            blocks.append(MarkdownDocument::writtenText(block.text()));
    }
    return blocks.join(QLatin1Char('\n'));
}

// The texts shown in `weight`, each run of them joined.
QStringList textsIn(QTextDocument &document, int weight)
{
    QStringList texts;
    forEachFragment(document, [&](const QTextFragment &fragment) {
        if (fragment.charFormat().fontWeight() == weight)
            texts.append(fragment.text());
    });
    return texts;
}

// Raw HTML never renders as HTML: in an answer, and in a coding answer above
// all, angle brackets are words (generics, comparisons, element names), and
// they show as the model wrote them, as plain text. Markdown's own marks keep
// their meaning around and between them, code keeps its text, a web address
// in brackets stays a link, and a line-break tag breaks the line.
TEST(MarkdownSafetyTest, RawHtmlShowsAsWritten)
{
    struct Case
    {
        const char *name;
        QString markdown;
        QString shows;
        QStringList bold = {};
        QStringList italic = {};
    };
    const QList<Case> cases = {
        {"generics and comparisons",
         QStringLiteral("Return Optional<User> from findById, and List<Order> from findAll. Before sorting, compare "
                        "a<b and c>d first."),
         QStringLiteral("Return Optional<User> from findById, and List<Order> from findAll. Before sorting, compare "
                        "a<b and c>d first.")},
        {"Rust and C++ types", QStringLiteral("Return Box<dyn Error>, or std::vector<std::string> in C++."),
         QStringLiteral("Return Box<dyn Error>, or std::vector<std::string> in C++.")},
        {"a loop condition", QStringLiteral("Loop while i<n and j>0."), QStringLiteral("Loop while i<n and j>0.")},
        {"element names", QStringLiteral("Wrap it in a <div> with a <span>, never a <table>."),
         QStringLiteral("Wrap it in a <div> with a <span>, never a <table>.")},
        {"bold lead-ins", QStringLiteral("**Situation:** the <Checkout> page failed.\n\n**Type:**<T> is the element."),
         QStringLiteral("Situation: the <Checkout> page failed.\nType:<T> is the element."),
         {QStringLiteral("Situation:"), QStringLiteral("Type:")}},
        {"emphasis between brackets", QStringLiteral("Compare a<b and _c_>d, then *x*<y."),
         QStringLiteral("Compare a<b and c>d, then x<y."), {}, {QStringLiteral("c"), QStringLiteral("x")}},
        {"a block of HTML", QStringLiteral("<div class=\"note\">\n**Tip:** keep it short\n</div>\n\nThen the plan."),
         QStringLiteral("<div class=\"note\"> Tip: keep it short </div>\nThen the plan."), {QStringLiteral("Tip:")}},
        {"a script and a comment", QStringLiteral("<script>steal()</script>\n\n<!-- hidden note -->\n\nShown"),
         QStringLiteral("<script>steal()</script>\n<!-- hidden note -->\nShown")},
        {"entities", QStringLiteral("<p>R&amp;D &lt;grows&gt;</p>"), QStringLiteral("<p>R&D <grows></p>")},
        {"line-break tags", QStringLiteral("First line<br>second line<br/>third <BR /> fourth"),
         QStringLiteral("First line\u2028second line\u2028third \u2028 fourth")},
        {"a line-break tag alone on its line", QStringLiteral("<br>\n**Note:** more"),
         QStringLiteral("<br> Note: more"), {QStringLiteral("Note:")}},
        {"headings, items and quotes", QStringLiteral("## Using <T>\n\n- Map<K, V>\n- a <b>bold</b> claim\n\n> <i>quoted</i>"),
         QStringLiteral("Using <T>\nMap<K, V>\na <b>bold</b> claim\n<i>quoted</i>")},
        {"a table", QStringLiteral("| Type | Test |\n|---|---|\n| List<T> | a<b |\n| <td> | x<br>y |"),
         QStringLiteral("Type\nTest\nList<T>\na<b\n<td>\nx\u2028y")},
        {"code", QStringLiteral("Use `Map<K, V>` or `\\<T>`:\n\n```java\nList<String> names; // <b>\n```"),
         QStringLiteral("Use Map<K, V> or \\<T>:\nList<String> names; // <b>")},
        {"escaped and links", QStringLiteral("\\<T> and <https://example.com/docs> and [a](<https://example.com/a b>)"),
         QStringLiteral("<T> and https://example.com/docs and a")},
        {"an address", QStringLiteral("Write to <ada@example.com>."), QStringLiteral("Write to <ada@example.com>.")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        InertTextDocument document;
        MarkdownDocument::render(&document, test.markdown, MarkdownStyle::document());
        EXPECT_EQ(blockTexts(document), test.shows);
        EXPECT_EQ(textsIn(document, QFont::Bold), test.bold);
        QStringList italic;
        forEachFragment(document, [&](const QTextFragment &fragment) {
            if (fragment.charFormat().fontItalic())
                italic.append(fragment.text());
        });
        EXPECT_EQ(italic, test.italic);
    }
    // A web address in brackets is a link still.
    InertTextDocument document;
    MarkdownDocument::render(&document, cases[14].markdown, MarkdownStyle::document());
    EXPECT_EQ(anchors(document), (QStringList{QStringLiteral("https://example.com/docs"), QStringLiteral("https://example.com/a b")}));
}

// A thematic break ("---", "***", "___") draws a visible rule across the
// view, on the overlay's dark backdrop.
TEST(MarkdownViewTest, ARuleIsDrawnAcrossTheView)
{
    for (const QString &rule : {QStringLiteral("---"), QStringLiteral("***"), QStringLiteral("___"), QStringLiteral("- - -")}) {
        SCOPED_TRACE(rule.toStdString());
        MarkdownView view(MarkdownStyle::document());
        view.resize(300, 200);
        view.setMarkdown(QStringLiteral("Above\n\n") + rule + QStringLiteral("\n\nBelow"));
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        view.render(&image);
        QTextDocument &document = *view.document();
        const QTextBlock above = document.begin();
        const QTextBlock below = document.find(QStringLiteral("Below")).block();
        const int top = int(std::ceil(document.documentLayout()->blockBoundingRect(above).bottom()));
        const int bottom = int(document.documentLayout()->blockBoundingRect(below).top());
        ASSERT_LT(top, bottom);
        // The widest run of lit pixels on one row between the two paragraphs.
        int widest = 0;
        for (int y = top; y < bottom && y < image.height(); ++y) {
            int lit = 0;
            for (int x = 0; x < image.width(); ++x)
                lit += qGray(image.pixel(x, y)) > 60 ? 1 : 0;
            widest = std::max(widest, lit);
        }
        EXPECT_GT(widest, image.width() * 3 / 4);
    }
}

// Qt's line breaking looks at a whole unbroken run for every line it wraps
// it onto: a word, link or code line of 16,000 characters took half a
// second to lay out. The view gives the layout a place to break at least
// every 64 characters, and a copy still gives the text as written.
TEST(MarkdownViewTest, LongUnbrokenRunsWrapCheaplyAndCopyAsWritten)
{
    const QString word = QString(16000, QLatin1Char('w'));
    const QString url = QStringLiteral("https://example.com/") + QString(4000, QLatin1Char('a'));
    const QString emoji = QStringLiteral("\U0001F600").repeated(200) + QStringLiteral("e\u0301").repeated(200);
    const struct
    {
        const char *name;
        QString markdown;
        QString copied;
    } cases[] = {
        {"a long word", word, word},
        {"a long link", QStringLiteral("[") + url + QStringLiteral("](") + url + QStringLiteral(")"), url},
        {"a long code line", QStringLiteral("```\n") + word + QStringLiteral("\n```"), word},
        {"a storm of marks", QStringLiteral("~~a").repeated(3000), QStringLiteral("a").repeated(3000)},
        {"pairs and marks", emoji, emoji},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        MarkdownView view(MarkdownStyle::document());
        view.resize(400, 300);
        view.setMarkdown(test.markdown);
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, block.text());
            qsizetype previous = 0;
            qsizetype longest = 0;
            for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
                longest = std::max(longest, at - previous);
                previous = at;
            }
            EXPECT_LE(longest, 66) << block.text().left(80).toStdString();
        }
        view.selectAll();
        view.copy();
        // The document's last, empty block (and a code block's frame) add line ends.
        const QString copied = QApplication::clipboard()->text().trimmed();
        EXPECT_FALSE(copied.contains(QChar(0x200B)));
        EXPECT_TRUE(copied == test.copied) << copied.size() << " characters, not " << test.copied.size();
    }
}

// How often the format changes from one piece of text to the next within the
// document's blocks: the runs Qt lays out and draws one by one.
int formatChanges(QTextDocument &document)
{
    int changes = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        std::optional<QTextCharFormat> previous;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            changes += previous && *previous != format;
            previous = format;
        }
    }
    return changes;
}

// A storm of inline marks at the length cap (16,000 characters) is thousands
// of spans, each a run that Qt shapes, lays out and draws on its own at every
// width: past the answer's 1,000 formatted spans the words show as plain text,
// every one of them still there. An answer dense with formatting (a bold
// lead-in, code and a link every few lines) keeps every span.
TEST(MarkdownViewTest, PastItsBudgetOfFormattedSpansAnAnswerShowsPlainText)
{
    const auto toCap = [](const QString &unit) { return unit.repeated(int(16000 / unit.size())); };
    const struct
    {
        const char *name;
        QString unit;
        QString word; // what each unit shows once
    } storms[] = {
        {"strike-through", QStringLiteral("~~a~~ "), QStringLiteral("a")},
        {"strike-through without spaces", QStringLiteral("~~a"), QStringLiteral("a")},
        {"emphasis", QStringLiteral("*a* "), QStringLiteral("a")},
        {"strong", QStringLiteral("**a** "), QStringLiteral("a")},
        {"code", QStringLiteral("`a` "), QStringLiteral("a")},
        {"links", QStringLiteral("https://e.io "), QStringLiteral("e.io")},
    };
    for (const auto &storm : storms) {
        SCOPED_TRACE(storm.name);
        MarkdownView view(MarkdownStyle::document());
        view.resize(600, 400);
        const QString markdown = toCap(storm.unit);
        view.setMarkdown(markdown);
        EXPECT_LE(formatChanges(*view.document()), 2 * 1000 + 2);
        EXPECT_GE(formatChanges(*view.document()), 2 * 1000 - 2) << "the first spans keep their formats";
        // Every word is there ("~~a~~a" is "a" struck, then "a").
        const QString shown = MarkdownDocument::writtenText(view.toPlainText());
        EXPECT_EQ(shown.count(storm.word), markdown.size() / storm.unit.size());
    }

    QString dense = QStringLiteral("## What to say\n\n");
    int units = 0;
    while (dense.size() < 15800) {
        dense += QStringLiteral("- **Point %1:** name the *risk*, run `deploy --canary` and read the "
                                "[runbook](https://example.com/runbook) before ~~the meeting~~ the call.\n")
                     .arg(++units);
    }
    MarkdownView view(MarkdownStyle::document());
    view.resize(600, 400);
    view.setMarkdown(dense);
    const QStringList links = anchors(*view.document());
    EXPECT_EQ(links.size(), units);
    int bold = 0, italic = 0, code = 0, struck = 0;
    forEachFragment(*view.document(), [&](const QTextFragment &fragment) {
        const QTextCharFormat format = fragment.charFormat();
        bold += format.fontWeight() == QFont::Bold;
        italic += format.fontItalic();
        code += format.fontFixedPitch();
        struck += format.fontStrikeOut();
    });
    EXPECT_EQ(bold, units);
    EXPECT_EQ(italic, units);
    EXPECT_EQ(code, units);
    EXPECT_EQ(struck, units);
}

// An answer streamed in small pieces, with later text that rewrites earlier blocks.
QStringList streamedPieces()
{
    const QString answer = QStringLiteral(
        "Intro with a [reference link][ref] and **bold** text.\n"
        "Setext Title\n"
        "============\n\n"
        "- first item\n"
        "- second item with `code`\n"
        "  1. nested one\n"
        "  2. nested two\n\n"
        "> quoted words\n"
        "> - [x] done task\n\n"
        "Name | Value\n"
        "---- | ----:\n"
        "alpha | 1\n"
        "beta | 2\n\n"
        "Return Optional<User>, a <div> or **a<b** and c>d<br>done\n\n"
        "```cpp\n"
        "int main() { return 0; }\n"
        "```\n\n"
        "***\n\n"
        "![diagram](http://127.0.0.1:9/d.png) and ~~old~~ text\n\n"
        "[ref]: https://example.com/ref\n");
    QStringList pieces;
    for (qsizetype i = 0; i < answer.size(); i += 3)
        pieces.append(answer.mid(i, 3));
    return pieces;
}

TEST(MarkdownStreamingTest, EveryIncrementEqualsAFullRender)
{
    InertTextDocument document;
    document.setDocumentMargin(0);
    MarkdownDocument incremental(&document, MarkdownStyle::document());
    QString text;
    for (const QString &piece : streamedPieces()) {
        text += piece;
        incremental.setMarkdown(text);
        ASSERT_EQ(document.toHtml(), fullHtml(text)) << "after: " << text.toStdString();
    }
    EXPECT_EQ(anchors(document), QStringList{QStringLiteral("https://example.com/ref")});
    // Shrinking and rewriting from the start also match.
    for (const QString &other : {text.left(40), QString(), QStringLiteral("```\nopen fence"), QStringLiteral("Fresh")}) {
        incremental.setMarkdown(other);
        ASSERT_EQ(document.toHtml(), fullHtml(other)) << "rewritten to: " << other.toStdString();
    }
}

// A long list grows an item at a time: the items written before stay the
// blocks they were, and only the item the stream is in is written again (a
// list rebuilt whole each frame made 4,000 bullets stream three times slower
// than their tokens came). A numbered list is written again whole only where
// its widest number grows a digit (its text moves right to make room).
TEST(MarkdownStreamingTest, AStreamedListWritesOnlyTheItemItIsIn)
{
    const struct
    {
        const char *name;
        QString item; // %1: the item's number
        int rewrites; // items written again where the list's shape changes
    } cases[] = {
        {"bullets", QStringLiteral("- item %1 of the list\n"), 0},
        {"numbered", QStringLiteral("%1. item of the list\n"), 9 + 99},
        {"tasks", QStringLiteral("- [x] task %1 done\n"), 0},
        {"bullets in a quote", QStringLiteral("> - item %1 of the list\n"), -1},
    };
    constexpr int items = 120;
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        InertTextDocument document;
        document.setDocumentMargin(0);
        MarkdownDocument incremental(&document, MarkdownStyle::document());
        QString answer;
        for (int item = 1; item <= items; ++item)
            answer += test.item.arg(item);
        qint64 written = 0;
        for (qsizetype end = 5; end < answer.size() + 5; end += 5) {
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
                block.setUserState(1);
            const QString text = answer.left(end);
            incremental.setMarkdown(text);
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
                written += block.userState() != 1;
                block.setUserState(-1);
            }
            // Now and then (and at the end) the increments equal a whole render.
            if (end % 125 == 0 || end >= answer.size()) {
                ASSERT_EQ(document.toHtml(), fullHtml(text));
            }
        }
        // Each step writes the item it is in and the empty block that ends
        // the document; a list inside a quote is one block of the answer,
        // written again whole each time.
        const qint64 steps = (answer.size() + 4) / 5;
        if (test.rewrites >= 0)
            EXPECT_LE(written, 3 * steps + test.rewrites) << written << " blocks written in " << steps << " steps";
        else
            EXPECT_GT(written, 20 * steps) << written << " blocks written in " << steps << " steps";
    }
}

TEST(MarkdownStreamingTest, CompletedBlocksStayAndTheReaderKeepsItsPlace)
{
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *view = new MarkdownView(MarkdownStyle::document());
    layout->addWidget(view);
    layout->addStretch();
    area.setWidget(content);
    area.resize(400, 200);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area, TestEnvironment::windowExposeTimeoutMs));

    QString text;
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("Paragraph %1 with enough words to wrap across the narrow panel.\n\n").arg(i);
    view->setMarkdown(text);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return area.verticalScrollBar()->maximum() > 300; }));
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        block.setUserState(7);
    area.verticalScrollBar()->setValue(150);

    for (const QString &piece : {QStringLiteral("Stream"), QStringLiteral("ing on"), QStringLiteral(" and on.")}) {
        text += piece;
        view->setMarkdown(text);
        EXPECT_EQ(view->renderer().keptBlockCount(), 30);
        QCoreApplication::processEvents();
        EXPECT_EQ(area.verticalScrollBar()->value(), 150);
    }
    // The paragraphs written before are the same blocks, never rebuilt.
    int kept = 0;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().startsWith(QStringLiteral("Paragraph"))) {
            EXPECT_EQ(block.userState(), 7) << block.text().toStdString();
            ++kept;
        }
    }
    EXPECT_EQ(kept, 30);
}

// A layout asks the view for its height at the width it is about to give it;
// the view answers at the width it has (laying a long answer out again for
// every width asked about cost a render each time) and asks its layout again
// once it has the new width: it always settles at its text's height.
TEST(MarkdownViewTest, TheViewSettlesAtItsTextsHeightWhenItsWidthChanges)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *view = new MarkdownView(MarkdownStyle::document());
    layout->addWidget(view);
    layout->addStretch();
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("Paragraph %1 with enough words to wrap across a narrow panel.\n\n").arg(i);
    view->setMarkdown(text + QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n"));
    host.resize(520, 1600);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, TestEnvironment::windowExposeTimeoutMs));
    const auto settled = [&] {
        return view->document()->textWidth() == view->viewport()->width()
            && view->height() == int(std::ceil(view->document()->size().height()));
    };
    ASSERT_TRUE(TestEnvironment::waitUntil(settled));
    const int wide = view->height();
    for (int width : {260, 400, 259}) {
        host.resize(width, 1600);
        ASSERT_TRUE(TestEnvironment::waitUntil(settled)) << width;
    }
    EXPECT_GT(view->height(), wide);
}

// Dragging the panel narrower changes the view's width at every step. A long
// answer is laid out again at most at the first step and then once a pause,
// at the latest width, where it settles at its text's height; a short one
// follows every step at once.
TEST(MarkdownViewTest, ADraggedViewLaysALongAnswerOutOncePerPause)
{
    const struct
    {
        const char *name;
        int paragraphs;
        bool followsEveryStep;
    } cases[] = {{"a long answer", 50, false}, {"a short answer", 6, true}};
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *view = new MarkdownView(MarkdownStyle::document());
        layout->addWidget(view);
        layout->addStretch();
        QString text;
        for (int i = 0; i < test.paragraphs; ++i)
            text += QStringLiteral("Paragraph %1 with **enough** words to wrap across a narrow panel.\n\n").arg(i);
        view->setMarkdown(text);
        host.resize(700, 4000);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, TestEnvironment::windowExposeTimeoutMs));
        const auto settled = [&] {
            return view->document()->textWidth() == view->viewport()->width()
                && view->height() == int(std::ceil(view->document()->size().height()));
        };
        ASSERT_TRUE(TestEnvironment::waitUntil(settled));
        const int wide = view->height();
        const int before = view->widthLayoutCount();
        int steps = 0;
        // Each step as the window system delivers it, without the timers that a pause lets run.
        for (int width = 696; width >= 480; width -= 4, ++steps) {
            host.resize(width, 4000);
            QCoreApplication::sendPostedEvents();
        }
        if (test.followsEveryStep) {
            EXPECT_EQ(view->widthLayoutCount() - before, steps);
        } else {
            // At the first step, unless the pause after the layout at the start is still running.
            EXPECT_LE(view->widthLayoutCount() - before, 1);
            EXPECT_NE(view->document()->textWidth(), view->viewport()->width()) << "the pause has not come";
        }
        ASSERT_TRUE(TestEnvironment::waitUntil(settled));
        EXPECT_GT(view->height(), wide);
        EXPECT_LE(view->widthLayoutCount() - before, test.followsEveryStep ? steps : 2);
    }
}

// Qt marks every block of a list for layout again when a block joins it: a
// bullet list of 4,000 one-letter items (16,000 characters) took a second a
// render, and 40,000 items a minute. Each item stands alone, so the render
// costs its length. The cost is compared between two sizes in one run, so a
// slow build or a busy machine changes both alike: eight times the items take
// about eight times as long, where the old cost took sixty-four.
TEST(MarkdownListTest, ALongBulletListRendersInTimeItsLengthGives)
{
    const auto render = [](InertTextDocument &document, int items) {
        QElapsedTimer clock;
        clock.start();
        document.setDocumentMargin(0);
        MarkdownDocument::render(&document, QStringLiteral("- a\n").repeated(items), MarkdownStyle::document());
        return std::max<qint64>(clock.nsecsElapsed(), 1);
    };
    constexpr int fewer = 2500;
    constexpr int more = fewer * 8;
    // The larger list's last render is kept for the checks of its bullets.
    std::unique_ptr<InertTextDocument> larger;
    const auto [smallTime, largeTime] = TestEnvironment::fastestOfEach(
        3,
        [&] {
            InertTextDocument small;
            return render(small, fewer);
        },
        [&] {
            larger = std::make_unique<InertTextDocument>();
            return render(*larger, more);
        });
    EXPECT_LT(double(largeTime) / double(smallTime), 24.0)
        << fewer << " items: " << smallTime / 1000000 << " ms, " << more << " items: " << largeTime / 1000000 << " ms";
    const InertTextDocument &document = *larger;
    EXPECT_EQ(document.blockCount(), more + 1);
    int bullets = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        bullets += block.textList() && block.textList()->format().style() == QTextListFormat::ListDisc;
    EXPECT_EQ(bullets, more);
}

// List bullets and numbers take the text's colour: on the panel's dark
// backdrop a bullet in the platform's default text colour would vanish.
TEST(MarkdownViewTest, ListMarkersAreDrawnInTheTextColour)
{
    for (const QString &markdown : {QStringLiteral("- an item"), QStringLiteral("1. an item")}) {
        MarkdownView view(MarkdownStyle::document());
        view.setMarkdown(markdown);
        view.resize(300, 60);
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        view.render(&image);
        const QTextBlock block = view.document()->begin();
        const QRectF text = view.document()->documentLayout()->blockBoundingRect(block);
        // The marker stands in the indent, left of where the item's text starts.
        const int textStart = int(text.left() + block.layout()->lineAt(0).cursorToX(int(block.text().indexOf(QStringLiteral("an item")))));
        ASSERT_GT(textStart, 4);
        int brightest = 0;
        for (int y = int(text.top()); y < int(text.bottom()) && y < image.height(); ++y) {
            for (int x = 0; x < textStart; ++x)
                brightest = std::max(brightest, qGray(image.pixel(x, y)));
        }
        EXPECT_GT(brightest, 128) << markdown.toStdString();
    }
}

} // namespace
