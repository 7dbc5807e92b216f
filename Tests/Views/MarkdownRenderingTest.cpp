#include "InertTextDocument.h"
#include "MarkdownDocument.h"
#include "MarkdownView.h"

#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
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

TEST(MarkdownSafetyTest, RawHtmlAndUnsafeLinksAreDropped)
{
    InertTextDocument document;
    MarkdownDocument::render(&document,
                             QStringLiteral("<script>alert(1)</script>\n\nHello <b>bold</b> <img src=x onerror=y>\n\n"
                                            "[a](javascript:alert(1)) [b](file:///etc/passwd) "
                                            "[c](data:text/html,<b>x</b>) [d](https://example.com/ok) "
                                            "[e](relative/page.html) [f](http://example.org) <javascript:evil()>"),
                             MarkdownStyle::document());
    const QString text = document.toPlainText();
    EXPECT_FALSE(text.contains(QStringLiteral("script>")));
    EXPECT_FALSE(text.contains(QStringLiteral("alert(1)</")));
    EXPECT_FALSE(text.contains(QLatin1Char('<')));
    EXPECT_TRUE(text.contains(QStringLiteral("Hello bold")));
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

// A header of `columns` cells, its delimiter row, then `rows` rows of one word each.
QString oneWordRowsTable(int columns, int rows)
{
    QString table = QStringLiteral("|") + QStringLiteral("h|").repeated(columns) + QLatin1Char('\n');
    table += QStringLiteral("|") + QStringLiteral("-|").repeated(columns) + QLatin1Char('\n');
    for (int row = 0; row < rows; ++row)
        table += QStringLiteral("w%1\n").arg(row);
    return table;
}

// The parser pads every short row to the header's width: a 1.8 KB answer of
// one-word rows under a 300-column header would be 90,000 cells. A table of
// more than 32 columns stays the text it was written as; one of more than
// 5,000 cells shows as text, one row a line. Code keeps its text as written.
TEST(MarkdownTableTest, AWideOrHugeTableShowsAsText)
{
    QString full;
    for (int row = 0; row < 1000; ++row)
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
        {"1,001 rows of 5 (5,005 cells)", fiveColumns + full, true, QStringLiteral("\n999 | x | y | z | w\n")},
        {"1,000 rows of 5 (5,000 cells)", fiveColumns + full.section(QLatin1Char('\n'), 0, 998) + QLatin1Char('\n'), false,
         QStringLiteral("998")},
        {"in a list item", QStringLiteral("- item\n\n") + indented(oneWordRowsTable(40, 1), QStringLiteral("  ")), true,
         QStringLiteral("w0")},
        {"in a quote", indented(oneWordRowsTable(40, 1), QStringLiteral("> ")), true, QStringLiteral("|-|-|-|")},
        {"in a code block", QStringLiteral("```\n") + oneWordRowsTable(40, 1) + QStringLiteral("```\n"), true,
         QStringLiteral("|-|-|-|")},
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

    // A table that shows as text streams like any block: each increment equals
    // a whole render, across the step from table to text (32 x 157 > 5,000).
    InertTextDocument document;
    document.setDocumentMargin(0);
    MarkdownDocument incremental(&document, MarkdownStyle::document());
    const QString streamed = QStringLiteral("Before\n\n") + oneWordRowsTable(32, 156) + QStringLiteral("\nAfter ")
        + oneWordRowsTable(40, 2);
    for (qsizetype end = 40; end < streamed.size() + 40; end += 40) {
        const QString text = streamed.left(end);
        incremental.setMarkdown(text);
        ASSERT_EQ(document.toHtml(), fullHtml(text)) << "after: " << text.toStdString();
    }
    EXPECT_FALSE(hasTable(document));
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
        const int textStart = int(text.left() + block.layout()->lineAt(0).x());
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
