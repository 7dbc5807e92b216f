// Prep/...: reading job descriptions from the documents users bring, through
// the same path as the import (files read from disk, pages as downloaded).
#include "DocumentTextImport.h"

#include <benchmark/benchmark.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QUrl>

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

QByteArray fiftyPageDocx()
{
    QString body;
    for (int i = 0; i < 50 * 45; ++i)
        body += QStringLiteral("<w:p><w:r><w:t>%1</w:t><w:tab/><w:t>end</w:t></w:r></w:p>").arg(sentence(i));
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

QByteArray oneMegabyteHtml()
{
    QByteArray html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Role</title></head><body>";
    for (int i = 0; html.size() < 1024 * 1024; ++i)
        html += "<div class=\"req\"><h3>Requirement " + QByteArray::number(i) + "</h3><p>" + sentence(i).toUtf8()
            + " <a href=\"/x\">link</a> <img src=\"file:///dev/zero\"></p></div>\n";
    return html + "</body></html>";
}

// 18 pages that each draw 50,000 glyphs (the most the PDF reader keeps of a
// page) in a font whose text layer is U+FB01 ("fi") for every one: 900,000
// ligatures in about 3 KB.
QByteArray ligaturePdf()
{
    constexpr int pages = 18;
    const QByteArray content =
        "BT /F1 0.7 Tf 0.8 TL 20 780 Td\n" + QByteArray("(" + QByteArray(1000, 'A') + ") '\n").repeated(50) + "ET\n";
    const QByteArray deflated = qCompress(content, 9).mid(4); // past Qt's length prefix: the zlib stream
    const QByteArray toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                 "/CMapName /Ligatures def /CMapType 2 def\n"
                                 "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                 "1 beginbfchar <41> <FB01> endbfchar\n"
                                 "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    const auto object = [&](const QByteArray &body) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    QByteArray kids;
    for (int page = 0; page < pages; ++page)
        kids += QByteArray::number(6 + page) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    object("<< /Length " + QByteArray::number(deflated.size()) + " /Filter /FlateDecode >>\nstream\n" + deflated
           + "\nendstream");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 5 0 R >>");
    object("<< /Length " + QByteArray::number(toUnicode.size()) + " >>\nstream\n" + toUnicode + "\nendstream");
    for (int page = 0; page < pages; ++page)
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R "
               "/Resources << /Font << /F1 4 0 R >> >> >>");
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    return pdf + "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
}

void Prep_PdfFiftyPages(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("jd.pdf"), fiftyPagePdf());
    for (auto _ : state) {
        const auto text = DocumentTextImport::readFileContents(path);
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
    const QString path = writeFile(dir, QStringLiteral("jd.pdf"), ligaturePdf());
    state.counters["bytes"] = double(QFileInfo(path).size());
    for (auto _ : state) {
        // The default budget, with room for the whole text.
        const auto text = DocumentTextImport::readFileContents(
            path, ReadBudget(ReadBudget::defaultTimeout, ReadBudget::defaultMaxPages, 1000 * 1000));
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
        const auto text = DocumentTextImport::readFileContents(path);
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
        const auto text = DocumentTextImport::readDataContents(page, url, QStringLiteral("text/html; charset=utf-8"));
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
        const auto text = DocumentTextImport::readDataContents(page, url, QStringLiteral("text/html"));
        if (!text || text->size() < 200 * 200)
            state.SkipWithError("the page gave no text");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(Prep_HtmlSpannedTable)->Name("Prep/HtmlSpannedTable")->Unit(benchmark::kMillisecond);

} // namespace
