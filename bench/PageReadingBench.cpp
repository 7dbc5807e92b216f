// Prep/...: pages and documents of the shapes that cost a reader most, read
// as the imports read a picked file: in a reader process of its own under the
// import's budget (deadline, text cap), from the request to the answer. The
// goal is under 3 s each, whether the page is read whole or refused.
#include "DocumentReadJob.h"
#include "DocumentReadRequest.h"
#include "DocumentTextImport.h"
#include "HtmlTextReader.h"
#include "ReadBudget.h"
#include "TestDocuments.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <limits>
#include <optional>

namespace {

QByteArray repeated(int count, const std::function<QByteArray(int)> &piece)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += piece(i);
    return bytes;
}

// The import's own budget, with a deadline far enough away that a shape that
// costs more than the goal shows its cost instead of the deadline's.
ReadBudget importBudget(int maxPages = ReadBudget::defaultMaxPages)
{
    return ReadBudget(std::chrono::seconds(60), maxPages, ReadBudget::defaultMaxTextChars);
}

// Reads the file in a reader process; the error says whether it was read
// whole (empty) or refused (the reason), as expected.
void readInReader(benchmark::State &state, const QByteArray &bytes, const QString &name, bool whole,
                  int maxPages = ReadBudget::defaultMaxPages)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    for (auto _ : state) {
        DocumentReadJob job(DocumentReadRequest::file(path), importBudget(maxPages));
        std::optional<DocumentTextImport::FileText> result;
        QObject::connect(&job, &DocumentReadJob::finished,
                         [&result](const DocumentTextImport::FileText &read) { result = read; });
        while (!result)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (whole != result->text.has_value()) {
            state.SkipWithError(qPrintable(QStringLiteral("unexpected: ") + result->readerError));
            break;
        }
    }
    state.counters["MB"] = double(bytes.size()) / (1024 * 1024);
    while (DocumentReadJob::runningReaders() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QByteArray page(const QByteArray &body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Jobs</title></head><body>" + body + "</body></html>";
}

// The largest product of open elements and end tags that the page reader
// accepts (HtmlTextReader's bound): `open` elements left open, then end tags
// of elements that are not open, each of which the parser looks for through
// all of them.
QByteArray stackSearches(int open, int endTags)
{
    return page(QByteArray("<b>").repeated(open) + "Apply by Friday" + QByteArray("</i>").repeated(endTags));
}

} // namespace

// Steps of libxml2's search of its open elements, set where reading crosses
// 3 s: the bound in HtmlTextReader is taken from this figure.
void Prep_HtmlStackSearches(benchmark::State &state)
{
    const int open = int(state.range(0));
    const int endTags = int(state.range(1));
    state.SetLabel(QStringLiteral("%1 open by %2 end tags: %3e9 steps")
                       .arg(open)
                       .arg(endTags)
                       .arg(double(open) * endTags / 1e9, 0, 'f', 2)
                       .toStdString());
    readInReader(state, stackSearches(open, endTags), QStringLiteral("deep.html"), true);
}
BENCHMARK(Prep_HtmlStackSearches)
    ->Name("Prep/HtmlStackSearches")
    ->Args({10000, 40000})
    ->Args({20000, 40000})
    ->Args({22000, 40000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Hostile shapes: each is read whole or refused with its reason within 3 s.
void Prep_HostilePageInReader(benchmark::State &state)
{
    QByteArray bytes;
    bool whole = true;
    switch (state.range(0)) {
    case 0:
        state.SetLabel("100,000 nested divisions (refused)");
        bytes = page(QByteArray("<div>").repeated(100000) + "deep" + QByteArray("</div>").repeated(100000));
        whole = false;
        break;
    case 1:
        state.SetLabel("1,000,000 unclosed <b>, no end tags");
        bytes = page(QByteArray("<b>").repeated(1000 * 1000) + "Apply by Friday");
        break;
    case 2:
        state.SetLabel("20,000 unclosed <b>, 1,000,000 stray end tags (refused)");
        bytes = stackSearches(20000, 1000 * 1000);
        whole = false;
        break;
    case 3:
        state.SetLabel("one text node of 15 MB (refused)");
        bytes = page("<p>" + QByteArray(15 * 1024 * 1024, 'x') + "</p>");
        whole = false;
        break;
    case 4:
        state.SetLabel("40,000 attributes on one element (refused)");
        bytes = page("<p" + TestDocuments::attributes(40000).toUtf8() + ">x</p>");
        whole = false;
        break;
    case 5:
        state.SetLabel("a style sheet of 11 MB: 500,000 classes shown as blocks, on 20,000 elements");
        bytes = "<!DOCTYPE html><html><head><style>"
            + repeated(500000, [](int i) { return ".c" + QByteArray::number(i) + " { display: block } "; })
            + "</style></head><body>"
            + repeated(20000, [](int i) {
                  return "<span class=\"a b c" + QByteArray::number(i * 5) + " d\">Item " + QByteArray::number(i) + "</span>";
              })
            + "</body></html>";
        break;
    case 6:
        state.SetLabel("20 MB of end tags of nothing open");
        bytes = page(QByteArray("</i>").repeated(5 * 1024 * 1024) + "Apply by Friday");
        whole = false;
        break;
    case 10:
        state.SetLabel("as many end tags of nothing open as a page may have");
        // No head: the figure of a tag holds with <html> and <body> open.
        bytes = "<html><body>" + QByteArray("</i>").repeated(int(HtmlTextReader::maxTags) - 4)
            + "Apply by Friday</body></html>";
        break;
    case 7:
        state.SetLabel("20 MB of pictures");
        bytes = page(QByteArray("<img>").repeated(4 * 1024 * 1024) + "Apply by Friday");
        whole = false;
        break;
    case 8:
        state.SetLabel("20 MB of comments");
        bytes = page(QByteArray("<!---->").repeated(3 * 1024 * 1024) + "Apply by Friday");
        break;
    default:
        state.SetLabel("20 MB of empty elements");
        bytes = page(QByteArray("<i></i>").repeated(3 * 1024 * 1024) + "Apply by Friday");
        whole = false;
        break;
    }
    readInReader(state, bytes, QStringLiteral("hostile.html"), whole);
}
BENCHMARK(Prep_HostilePageInReader)
    ->Name("Prep/HostilePageInReader")
    ->DenseRange(0, 10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Large pages of the shapes the fixes are for: a careers page with a menu
// of 1,500 cities, an old page that closes nothing, a posting laid out by CSS,
// and the careers page of the real-document tests grown to 10 MB of markup.
void Prep_RealPageInReader(benchmark::State &state)
{
    QByteArray bytes;
    switch (state.range(0)) {
    case 0:
        state.SetLabel("careers page, 1,500 cities in a menu");
        bytes = page("<h1>Staff Engineer</h1><select>"
                     + repeated(1500, [](int i) { return "<option>City " + QByteArray::number(i) + "</option>"; })
                     + "</select>" + TestDocuments::careersPage().html);
        break;
    case 1:
        state.SetLabel("old page, 3,000 items with links left open");
        bytes = page("<ul>"
                     + repeated(3000, [](int i) {
                           return "<li><a href=\"/p\"><font face=\"Arial\">Point " + QByteArray::number(i) + " "
                               + TestDocuments::prose(60).toUtf8();
                       })
                     + "</ul>");
        break;
    case 2:
        state.SetLabel("posting of 8,000 lines kept by white-space: pre-line");
        bytes = "<!DOCTYPE html><html><head><style>.posting{white-space:pre-line}</style></head><body>"
                "<div class=\"posting\">"
            + TestDocuments::proseLines(8000 * 50).toUtf8() + "</div></body></html>";
        break;
    default: {
        state.SetLabel("careers page of 10 MB (scripts, styles, menus)");
        const QByteArray careers = TestDocuments::careersPage().html;
        const qsizetype bodyStart = careers.indexOf("<body>") + 6;
        bytes = careers.left(bodyStart);
        // Scripts and style sheets make up most of a large saved page.
        while (bytes.size() < 9 * 1024 * 1024)
            bytes += "<script>" + QByteArray("var a = 1; ").repeated(20000) + "</script>";
        bytes += careers.mid(bodyStart);
        break;
    }
    }
    readInReader(state, bytes, QStringLiteral("page.html"), true);
}
BENCHMARK(Prep_RealPageInReader)->Name("Prep/RealPageInReader")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A PDF of as many pages as the argument, read by the import in a reader
// process with no cap on pages: each page a short line (what a page costs
// besides its text), or a page of prose of 2,500 characters (as books and
// manuals fill them, where the text cap ends a read at 3,200 pages). The
// import's cap on pages (ReadBudget::defaultMaxPages) sits where the short
// pages cross the goal of 3 s.
void Prep_PdfPagesInReader(benchmark::State &state)
{
    const bool prose = state.range(0) == 1;
    const int pages = int(state.range(1));
    state.SetLabel(prose ? "pages of prose" : "pages of one line");
    QStringList texts;
    const QString paragraph = TestDocuments::proseLines(2500);
    for (int page = 0; page < pages; ++page)
        texts << (prose ? QStringLiteral("Chapter %1\n").arg(page + 1) + paragraph : QStringLiteral("Page %1").arg(page + 1));
    readInReader(state, TestDocuments::textPdf(texts), QStringLiteral("book.pdf"), true, std::numeric_limits<int>::max());
}
BENCHMARK(Prep_PdfPagesInReader)
    ->Name("Prep/PdfPagesInReader")
    ->ArgNames({"prose", "pages"})
    ->Args({0, 1000})
    ->Args({0, 5000})
    ->Args({0, 6000})
    ->Args({0, 7000})
    ->Args({0, 8000})
    ->Args({0, 10000})
    ->Args({0, 20000})
    ->Args({1, 1000})
    ->Args({1, 1500})
    ->Args({1, 3000})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A 3 MB DOCX of one paragraph of 29 million characters, read by the import
// in a reader process: refused for its length as soon as the text passes
// the limit, well within the goal of 3 s.
void Prep_HugeDocxInReader(benchmark::State &state)
{
    const QByteArray docx = TestDocuments::docx(TestDocuments::paragraph(TestDocuments::prose(29 * 1000 * 1000)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.docx"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(docx);
    }
    state.counters["MB"] = double(docx.size()) / (1024 * 1024);
    for (auto _ : state) {
        DocumentReadJob job(DocumentReadRequest::file(path), ReadBudget());
        std::optional<DocumentTextImport::FileText> result;
        QObject::connect(&job, &DocumentReadJob::finished,
                         [&result](const DocumentTextImport::FileText &read) { result = read; });
        while (!result)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (result->readerError != ReadBudget().failureText(ReadBudget::Stop::tooMuchText)) {
            state.SkipWithError(qPrintable(QStringLiteral("not refused for its length: ") + result->readerError));
            break;
        }
    }
    while (DocumentReadJob::runningReaders() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
BENCHMARK(Prep_HugeDocxInReader)->Name("Prep/HugeDocxInReader")->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
