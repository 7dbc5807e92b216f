// Prep/...: reading job descriptions from the documents users bring, through
// the same path as the import (files read from disk, pages as downloaded).
#include "DocumentReadJob.h"
#include "DocumentTextImport.h"
#include "EditorTextShape.h"
#include "ImportSheet.h"
#include "JDImportController.h"
#include "JDImportView.h"
#include "ReadBudget.h"
#include "RssFeedParser.h"
#include "TestDocuments.h"

#include <benchmark/benchmark.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFont>
#include <QKeyEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>
#include <random>

namespace {

QString sentence(int n)
{
    static const char *words[] = {"security", "program", "board", "risk", "cloud", "team", "budget", "incident",
                                  "compliance", "vendor", "identity", "roadmap", "audit", "culture", "metrics"};
    QString s;
    for (int i = 0; i < 12; ++i)
        s += QString::fromLatin1(words[(n * 7 + i * 3) % 15]) + QLatin1Char(' ');
    return s + QString::number(n);
}

QString writeFile(QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QByteArray fiftyPagePdf()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    for (int page = 0; page < 50; ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < 45; ++line)
            painter.drawText(40, 40 + line * 16, sentence(page * 45 + line));
    }
    painter.end();
    return buffer.data();
}

QByteArray docxOf(const QString &body)
{
    const QByteArray xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://"
                                          "schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>%1</w:body>"
                                          "</w:document>")
                               .arg(body)
                               .toUtf8();
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    QuaZip zip(&buffer);
    zip.setAutoClose(false);
    zip.open(QuaZip::mdCreate);
    QuaZipFile file(&zip);
    file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("word/document.xml")));
    file.write(xml);
    file.close();
    zip.close();
    return buffer.data();
}

QByteArray fiftyPageDocx()
{
    QString body;
    for (int i = 0; i < 50 * 45; ++i)
        body += QStringLiteral("<w:p><w:r><w:t>%1</w:t><w:tab/><w:t>end</w:t></w:r></w:p>").arg(sentence(i));
    return docxOf(body);
}

// Words in a random order: about as compressible as prose.
QString prose(qsizetype length)
{
    std::mt19937 random(7);
    QString text;
    text.reserve(length + 32);
    while (text.size() < length)
        text += sentence(int(random() % 1000)) + QLatin1Char(' ');
    text.truncate(length);
    return text;
}

QString attributes(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral(" a%1=\"\"").arg(i);
    return text;
}

// The sheet's editors: 470 by 150 points, wrapped at the widget's width.
struct SheetEditor
{
    SheetEditor()
    {
        edit.setFixedSize(470, 150);
        edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit.show();
        QApplication::processEvents();
    }
    // Shows the text and lets the editor lay it out and paint.
    void show(const QString &text)
    {
        edit.setPlainText(text);
        QApplication::processEvents();
    }
    QPlainTextEdit edit;
};

QByteArray oneMegabyteHtml()
{
    QByteArray html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Role</title></head><body>";
    for (int i = 0; html.size() < 1024 * 1024; ++i)
        html += "<div class=\"req\"><h3>Requirement " + QByteArray::number(i) + "</h3><p>" + sentence(i).toUtf8()
            + " <a href=\"/x\">link</a> <img src=\"file:///dev/zero\"></p></div>\n";
    return html + "</body></html>";
}

// Fifty pages are past the text limit of an import; these figures are the
// cost of reading them, so their budget holds more text.
ReadBudget readingBudget()
{
    return ReadBudget(ReadBudget::defaultTimeout, ReadBudget::defaultMaxPages, 4 * 1000 * 1000);
}

void Prep_PdfFiftyPages(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("jd.pdf"), fiftyPagePdf());
    for (auto _ : state) {
        const auto text = DocumentTextImport::readFileContents(path, readingBudget());
        if (!text.text || text.text->size() < 10000)
            state.SkipWithError("the PDF gave no text");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(Prep_PdfFiftyPages)->Name("Prep/PdfFiftyPages")->Unit(benchmark::kMillisecond);

// Ligatures are spelled out in one pass over the text, whatever their number.
void Prep_PdfLigatures(benchmark::State &state)
{
    QTemporaryDir dir;
    // 18 pages of 50,000 glyphs (the most the reader keeps of a page), each
    // a U+FB01 ("fi") in the text layer: 900,000 ligatures in about 3 KB.
    const QString path =
        writeFile(dir, QStringLiteral("jd.pdf"), TestDocuments::ligaturePdf(QByteArray(1000, 'A'), 50, 18));
    state.counters["bytes"] = double(QFileInfo(path).size());
    for (auto _ : state) {
        // The default budget, with room for the whole spelled-out text (two
        // letters a ligature).
        const auto text = DocumentTextImport::readFileContents(
            path, ReadBudget(ReadBudget::defaultTimeout, ReadBudget::defaultMaxPages, 2 * 1000 * 1000));
        if (!text.text || text.text->count(QStringLiteral("fi")) < 900000)
            state.SkipWithError("the PDF gave not every ligature");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(Prep_PdfLigatures)->Name("Prep/PdfLigatures")->Unit(benchmark::kMillisecond);

void Prep_DocxFiftyPages(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("jd.docx"), fiftyPageDocx());
    for (auto _ : state) {
        const auto text = DocumentTextImport::readFileContents(path, readingBudget());
        if (!text.text || text.text->size() < 10000)
            state.SkipWithError("the DOCX gave no text");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(Prep_DocxFiftyPages)->Name("Prep/DocxFiftyPages")->Unit(benchmark::kMillisecond);

void Prep_HtmlOneMegabyte(benchmark::State &state)
{
    const QByteArray page = oneMegabyteHtml();
    const QUrl url(QStringLiteral("https://jobs.example/post"));
    for (auto _ : state) {
        const auto text = DocumentTextImport::readDataContents(page, url, QStringLiteral("text/html; charset=utf-8"),
                                                                 nullptr, readingBudget());
        if (!text || text->size() < 10000)
            state.SkipWithError("the page gave no text");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(Prep_HtmlOneMegabyte)->Name("Prep/HtmlOneMegabyte")->Unit(benchmark::kMillisecond);

// 8 KB of table cells spanning a thousand columns each: a layout engine
// allocates every spanned column; reading the text should not.
void Prep_HtmlSpannedTable(benchmark::State &state)
{
    QByteArray page = "<table>";
    for (int row = 0; row < 200; ++row)
        page += "<tr>" + QByteArray("<td colspan=1000>c</td>").repeated(200) + "</tr>";
    page += "</table>";
    const QUrl url(QStringLiteral("https://jobs.example/post"));
    for (auto _ : state) {
        const auto text = DocumentTextImport::readDataContents(page, url, QStringLiteral("text/html"), nullptr,
                                                                 readingBudget());
        if (!text || text->size() < 200 * 200)
            state.SkipWithError("the page gave no text");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(Prep_HtmlSpannedTable)->Name("Prep/HtmlSpannedTable")->Unit(benchmark::kMillisecond);

// Documents of the shapes that once held the main loop, read as the import
// reads them and, when they give text, shown in the sheet's editor.
void Prep_HostileDocumentIntoEditor(benchmark::State &state)
{
    QTemporaryDir dir;
    QString path;
    QString expectedError;
    switch (state.range(0)) {
    case 0:
        // 3.6 million characters in one paragraph.
        state.SetLabel("docx, one paragraph of 3.6 M characters");
        path = writeFile(dir, QStringLiteral("long.docx"),
                         docxOf(QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>").arg(prose(3600 * 1000))));
        expectedError = ReadBudget().failureText(ReadBudget::Stop::tooMuchText);
        break;
    case 1:
        state.SetLabel("docx, 100,000 attributes on one paragraph");
        path = writeFile(dir, QStringLiteral("crowded.docx"),
                         docxOf(QStringLiteral("<w:p%1><w:r><w:t>x</w:t></w:r></w:p>").arg(attributes(100000))));
        expectedError = ReadBudget().failureText(ReadBudget::Stop::tooManyAttributes);
        break;
    case 2:
        state.SetLabel("html, one line of 3.8 MB");
        path = writeFile(dir, QStringLiteral("line.html"),
                         "<html><body><p>" + QByteArray(3800 * 1000, 'x') + "</p></body></html>");
        expectedError = ReadBudget().failureText(ReadBudget::Stop::tooMuchText);
        break;
    case 3:
        state.SetLabel("html, 40,000 attributes on one element");
        path = writeFile(dir, QStringLiteral("crowded.html"),
                         "<html><body><p" + attributes(40000).toUtf8() + ">x</p></body></html>");
        expectedError = ReadBudget().failureText(ReadBudget::Stop::tooManyAttributes);
        break;
    default: {
        state.SetLabel("html, 400 unclosed <b>");
        QByteArray page = "<html><body>";
        for (int i = 0; i < 400; ++i)
            page += "<b>Point " + QByteArray::number(i) + "<br>";
        // Read whole: nesting is bounded by what it costs, not by a depth.
        path = writeFile(dir, QStringLiteral("deep.html"), page + "Apply by Friday</body></html>");
        break;
    }
    }
    SheetEditor editor;
    for (auto _ : state) {
        const auto read = DocumentTextImport::readFileContents(path);
        if (read.text)
            editor.show(*read.text);
        if (read.readerError != expectedError)
            state.SkipWithError("the document was not refused with its reason");
    }
}
BENCHMARK(Prep_HostileDocumentIntoEditor)
    ->Name("Prep/HostileDocumentIntoEditor")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond);

// The costliest text an import can put into an editor, at the limit's
// length: ordinary lines, paragraphs as long as admitted (of words, and of
// Chinese), unbroken runs as long as admitted (one per line), and as many
// empty lines as admitted. Under a second each.
QString editorShape(int shape)
{
    const qsizetype limit = ReadBudget::defaultMaxTextChars;
    QString text;
    text.reserve(limit);
    switch (shape) {
    case 0:
        while (text.size() + 80 < limit)
            text += prose(79) + QLatin1Char('\n');
        break;
    case 1:
        while (text.size() + EditorTextShape::maxSimpleLineChars + 1 < limit)
            text += prose(EditorTextShape::maxSimpleLineChars) + QLatin1Char('\n');
        text += prose(limit - text.size() - 1);
        break;
    case 2:
        // The line end is a break opportunity of its own run.
        while (text.size() + EditorTextShape::maxRunChars < limit)
            text += QString(EditorTextShape::maxRunChars - 1, u'x') + QLatin1Char('\n');
        break;
    case 3:
        text = QString(EditorTextShape::maxLines - 1, u'\n');
        break;
    default: {
        // Common Chinese characters, a full stop now and then.
        QString paragraph;
        for (qsizetype i = 0; paragraph.size() < EditorTextShape::maxCjkLineChars; ++i)
            paragraph += i % 40 == 39 ? QChar(u'。') : QChar(char16_t(0x4E00 + (i * 37) % 3000));
        paragraph.truncate(EditorTextShape::maxCjkLineChars);
        while (text.size() + paragraph.size() + 1 < limit)
            text += paragraph + QLatin1Char('\n');
        break;
    }
    }
    if (EditorTextShape::check(text, limit) != ReadBudget::Stop::none)
        text.clear();
    return text;
}

const char *editorShapeLabel(int shape)
{
    switch (shape) {
    case 0:
        return "lines";
    case 1:
        return "longest paragraphs";
    case 2:
        return "longest words";
    case 3:
        return "empty lines";
    default:
        return "longest Chinese paragraphs";
    }
}

void Prep_EditorAtTheTextLimit(benchmark::State &state)
{
    const QString text = editorShape(int(state.range(0)));
    state.SetLabel(editorShapeLabel(int(state.range(0))));
    if (text.isEmpty()) {
        state.SkipWithError("the text is not one the limits admit");
        return;
    }
    SheetEditor editor;
    for (auto _ : state) {
        editor.show(text);
        state.PauseTiming();
        editor.show(QString());
        state.ResumeTiming();
    }
}
BENCHMARK(Prep_EditorAtTheTextLimit)->Name("Prep/EditorAtTheTextLimit")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// One keystroke in the middle of the first paragraph of the same texts,
// laid out and painted. Under 100 ms each.
void Prep_EditorKeystrokeAtTheTextLimit(benchmark::State &state)
{
    const QString text = editorShape(int(state.range(0)));
    state.SetLabel(editorShapeLabel(int(state.range(0))));
    if (text.isEmpty()) {
        state.SkipWithError("the text is not one the limits admit");
        return;
    }
    SheetEditor editor;
    editor.show(text);
    QTextCursor cursor = editor.edit.textCursor();
    cursor.setPosition(int(std::min<qsizetype>(text.indexOf(QLatin1Char('\n')), text.size()) / 2));
    editor.edit.setTextCursor(cursor);
    QApplication::processEvents();
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&editor.edit, &key);
        editor.edit.repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(Prep_EditorKeystrokeAtTheTextLimit)
    ->Name("Prep/EditorKeystrokeAtTheTextLimit")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond);

// A 3 MB DOCX of one paragraph of 29 million characters: refused soon after
// the text limit, the part inflated only that far.
void Prep_DocxOneHugeParagraph(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("huge.docx"),
                                   docxOf(QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>").arg(prose(29 * 1000 * 1000))));
    state.SetLabel(QStringLiteral("%1 KB").arg(QFileInfo(path).size() / 1024).toStdString());
    for (auto _ : state) {
        const auto read = DocumentTextImport::readFileContents(path);
        if (read.readerError != ReadBudget().failureText(ReadBudget::Stop::tooMuchText))
            state.SkipWithError("the document was not refused for its length");
    }
}
BENCHMARK(Prep_DocxOneHugeParagraph)->Name("Prep/DocxOneHugeParagraph")->Unit(benchmark::kMillisecond);

// A news feed of 1.7 MB whose one item has 150,000 attributes, parsed as the
// company-intelligence fetch parses it (on a worker).
void Prep_FeedManyAttributes(benchmark::State &state)
{
    const QByteArray feed = "<rss><channel><item><title>Before</title></item><item" + attributes(150000).toUtf8()
        + "><title>Hidden</title></item></channel></rss>";
    for (auto _ : state) {
        const auto items = RssFeedParser::parse(feed);
        if (items.size() != 1)
            state.SkipWithError("the items before the crowded one were not kept");
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(Prep_FeedManyAttributes)->Name("Prep/FeedManyAttributes")->Unit(benchmark::kMillisecond);

// A file read as the imports read it: in a reader process of its own,
// started, sent the request and answered. Set against Prep/DocxFiftyPages and
// Prep/PdfFiftyPages (the same reading in this process), this is what the
// process boundary costs a read.
void readInReaderProcess(benchmark::State &state, const QByteArray &bytes, const QString &name)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, name, bytes);
    for (auto _ : state) {
        DocumentReadJob job(DocumentReadRequest::file(path), readingBudget());
        std::optional<DocumentTextImport::FileText> result;
        QObject::connect(&job, &DocumentReadJob::finished,
                         [&result](const DocumentTextImport::FileText &read) { result = read; });
        while (!result)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!result->text || result->text->isEmpty())
            state.SkipWithError("the reader gave no text");
    }
    while (DocumentReadJob::runningReaders() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void Prep_ReaderProcessOnePageDocx(benchmark::State &state)
{
    readInReaderProcess(state, docxOf(QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>").arg(sentence(1))),
                        QStringLiteral("resume.docx"));
}
BENCHMARK(Prep_ReaderProcessOnePageDocx)->Name("Prep/ReaderProcessOnePageDocx")->Unit(benchmark::kMillisecond);

void Prep_ReaderProcessFiftyPagePdf(benchmark::State &state)
{
    readInReaderProcess(state, fiftyPagePdf(), QStringLiteral("manual.pdf"));
}
BENCHMARK(Prep_ReaderProcessFiftyPagePdf)->Name("Prep/ReaderProcessFiftyPagePdf")->Unit(benchmark::kMillisecond);


// A long report of paragraphs of words (about 800 characters each) of the
// given length, as plain text, DOCX or HTML, read in a reader process with a
// text cap above it: what the read costs as the text limit grows. Under 3 s.
void Prep_ReaderProcessLongReport(benchmark::State &state)
{
    const qsizetype length = state.range(1);
    QStringList paragraphs;
    for (qsizetype total = 0; total < length; total += 801)
        paragraphs << prose(800);
    QByteArray bytes;
    QString name;
    switch (state.range(0)) {
    case 0:
        name = QStringLiteral("report.txt");
        bytes = paragraphs.join(QLatin1Char('\n')).toUtf8();
        break;
    case 1:
        name = QStringLiteral("report.docx");
        bytes = docxOf(QStringLiteral("<w:p><w:r><w:t>") + paragraphs.join(QStringLiteral("</w:t></w:r></w:p><w:p><w:r><w:t>"))
                       + QStringLiteral("</w:t></w:r></w:p>"));
        break;
    default:
        name = QStringLiteral("report.html");
        bytes = (QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>Report</title></head><body><p>")
                 + paragraphs.join(QStringLiteral("</p>\n<p>")) + QStringLiteral("</p></body></html>"))
                    .toUtf8();
        break;
    }
    state.SetLabel(name.toStdString());
    QTemporaryDir dir;
    const QString path = writeFile(dir, name, bytes);
    double first = -1;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        DocumentReadJob job(DocumentReadRequest::file(path),
                            ReadBudget(ReadBudget::defaultTimeout, ReadBudget::defaultMaxPages, 20 * 1000 * 1000));
        std::optional<DocumentTextImport::FileText> result;
        QObject::connect(&job, &DocumentReadJob::finished,
                         [&result](const DocumentTextImport::FileText &read) { result = read; });
        while (!result)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (first < 0)
            first = timer.nsecsElapsed() / 1e6;
        if (!result->text || result->text->size() < length * 9 / 10)
            state.SkipWithError("the reader did not give the whole text");
    }
    state.counters["first_ms"] = first;
    while (DocumentReadJob::runningReaders() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
BENCHMARK(Prep_ReaderProcessLongReport)
    ->Name("Prep/ReaderProcessLongReport")
    ->ArgNames({"format", "length"})
    ->ArgsProduct({{0, 1, 2}, {500000, 1000000, 2000000, 4000000, 6000000, 8000000, 10000000, 12000000}})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A text file as long as the text limit admits, picked as the job
// description in the sheet: read in a reader process, checked against the
// editor's limits, set and painted, as a user waits for it. Paragraphs of
// words as long as admitted (the costliest to lay out) or a report's
// paragraphs of about 800 characters. Under 3 s.
void Prep_LongTextIntoSheet(benchmark::State &state)
{
    const qsizetype length = state.range(1);
    const qsizetype paragraph = state.range(0) == 0 ? EditorTextShape::maxSimpleLineChars : 800;
    state.SetLabel(state.range(0) == 0 ? "paragraphs as long as admitted" : "a report's paragraphs");
    const QString one = prose(paragraph);
    QString text;
    while (text.size() + paragraph + 1 <= length)
        text += one + QLatin1Char('\n');
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("report.txt"), text.toUtf8());
    ImportSheet sheet;
    double first = -1;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        if (!sheet.import(path)) {
            state.SkipWithError("the document was not read");
            break;
        }
        if (first < 0)
            first = timer.nsecsElapsed() / 1e6;
        state.PauseTiming();
        sheet.controller->setJdText(QString());
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first;
    while (DocumentReadJob::runningReaders() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
BENCHMARK(Prep_LongTextIntoSheet)
    ->Name("Prep/LongTextIntoSheet")
    ->ArgNames({"shape", "length"})
    ->ArgsProduct({{0, 1}, {500000, 2000000, 4000000, 6000000, 8000000}})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The editors' shape check of a text as long as the limit admits, run on the
// main thread before an editor shows the text (and on a paste, a drop, an
// analysis text): part of the editor's set, goal 1 s with it.
void Prep_EditorShapeCheck(benchmark::State &state)
{
    const QString one = prose(EditorTextShape::maxSimpleLineChars);
    QString text;
    while (text.size() + one.size() + 1 <= state.range(0))
        text += one + QLatin1Char('\n');
    for (auto _ : state) {
        if (EditorTextShape::check(text, 20 * 1000 * 1000) != ReadBudget::Stop::none)
            state.SkipWithError("the text is not one the limits admit");
    }
}
BENCHMARK(Prep_EditorShapeCheck)
    ->Name("Prep/EditorShapeCheck")
    ->ArgName("length")
    ->Arg(500000)
    ->Arg(2000000)
    ->Arg(8000000)
    ->Unit(benchmark::kMillisecond);

// Documents shaped like people's own (a two-page resume, a careers page, a
// 36-page and a 73-page manual, a 200,000-character report), in each format
// they come in, imported as the sheet imports a file: read in a reader
// process under the import's own budget, then laid out and painted in the
// sheet. Under 3 s each.
const QList<TestDocuments::RealDocument> &realDocuments()
{
    static const QList<TestDocuments::RealDocument> documents = {
        TestDocuments::resume(), TestDocuments::careersPage(), TestDocuments::manual(36), TestDocuments::manual(73),
        TestDocuments::report()};
    return documents;
}

QPair<QString, QByteArray> realDocumentFile(int document, int format)
{
    const TestDocuments::RealDocument &real = realDocuments().at(document);
    switch (format) {
    case 0:
        return {real.name + QStringLiteral(".pdf"), real.pdf};
    case 1:
        return {real.name + QStringLiteral(".docx"), real.docx};
    case 2:
        return {real.name + QStringLiteral(".rtf"), real.rtf};
    case 3:
        return {real.name + QStringLiteral(".html"), real.html};
    default:
        return {real.name + QStringLiteral(".txt"), real.text};
    }
}

void Prep_RealDocumentIntoSheet(benchmark::State &state)
{
    const auto [name, bytes] = realDocumentFile(int(state.range(0)), int(state.range(1)));
    state.SetLabel(name.toStdString());
    QTemporaryDir dir;
    const QString path = writeFile(dir, name, bytes);
    ImportSheet sheet;
    for (auto _ : state) {
        if (!sheet.import(path)) {
            state.SkipWithError("the document was not read");
            break;
        }
        state.PauseTiming();
        sheet.controller->setJdText(QString());
        QApplication::processEvents();
        state.ResumeTiming();
    }
    while (DocumentReadJob::runningReaders() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
BENCHMARK(Prep_RealDocumentIntoSheet)
    ->Name("Prep/RealDocumentIntoSheet")
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond);

// One keystroke in the middle of each document's text (from its PDF) in the
// sheet's job-description editor, laid out and painted. Under 100 ms.
void Prep_RealDocumentSheetKeystroke(benchmark::State &state)
{
    const auto [name, bytes] = realDocumentFile(int(state.range(0)), 0);
    state.SetLabel(name.toStdString());
    QTemporaryDir dir;
    const QString path = writeFile(dir, name, bytes);
    ImportSheet sheet;
    if (!sheet.import(path)) {
        state.SkipWithError("the document was not read");
        return;
    }
    QPlainTextEdit *editor = sheet.jobDescriptionEditor();
    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(editor->document()->characterCount() / 2);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
    QApplication::processEvents();
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(editor, &key);
        sheet.view->repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(Prep_RealDocumentSheetKeystroke)
    ->Name("Prep/RealDocumentSheetKeystroke")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond);

} // namespace
