#include "TestDocuments.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <array>
#include <functional>
#include <random>

namespace TestDocuments {

QByteArray textPdf(const QStringList &pages)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        int y = 60;
        for (const QString &line : pages.at(i).split(QLatin1Char('\n'))) {
            painter.drawText(50, y, line);
            y += 18;
        }
    }
    painter.end();
    return buffer.data();
}

namespace {

QByteArray stream(const QByteArray &bytes)
{
    return "<< /Length " + QByteArray::number(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream";
}

// A PDF of `pages` pages that all draw the one content stream (deflated) in
// the font described; `more` are objects 5, 6 and on, for the font or the
// page to refer to. `pageEntries` go into every page's dictionary and
// `trailerEntries` into the trailer; `encodeStream` turns the deflated content
// into the bytes stored (object 3).
QByteArray pdfOf(const QByteArray &content, const QByteArray &font, int pages = 1, const QList<QByteArray> &more = {},
                 const QByteArray &pageEntries = {}, const QByteArray &trailerEntries = {},
                 const std::function<QByteArray(const QByteArray &)> &encodeStream = {})
{
    // qCompress writes a 4-byte length, then the zlib stream FlateDecode takes.
    QByteArray deflated = qCompress(content, 9).mid(4);
    if (encodeStream)
        deflated = encodeStream(deflated);

    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    const auto object = [&](const QByteArray &body) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    QByteArray kids;
    for (int page = 0; page < pages; ++page)
        kids += QByteArray::number(5 + more.size() + page) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    object("<< /Length " + QByteArray::number(deflated.size()) + " /Filter /FlateDecode >>\nstream\n" + deflated
           + "\nendstream");
    object(font);
    for (const QByteArray &body : more)
        object(body);
    for (int page = 0; page < pages; ++page)
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R "
               "/Resources << /Font << /F1 4 0 R >> >> "
               + pageEntries + " >>");
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R " + trailerEntries
        + " >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

QByteArray heavyPagePdf(qsizetype inflatedBytes)
{
    QByteArray content = "BT /F1 12 Tf 72 700 Td (Heavy page) Tj ET\n";
    const QByteArray filler = "BT /F1 1 Tf 10 10 Td (x) Tj ET\n";
    content.reserve(inflatedBytes + filler.size());
    while (content.size() < inflatedBytes)
        content += filler;
    return pdfOf(content, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
}

QByteArray ligaturePdf(const QByteArray &line, int lines, int pages)
{
    // Letters small enough that every line stays on the page.
    const QByteArray content = "BT /F1 0.7 Tf 0.8 TL 20 780 Td\n" + ("(" + line + ") '\n").repeated(lines) + "ET\n";
    const QByteArray toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                 "/CMapName /Ligatures def /CMapType 2 def\n"
                                 "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                 "5 beginbfchar <41> <FB01> <42> <FB02> <43> <FB03> <44> <FB04> <45> <FB00> endbfchar\n"
                                 "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    return pdfOf(content, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 5 0 R >>", pages,
                 {stream(toUnicode)});
}

QByteArray annotatedPdf(const QByteArray &text, int annotations)
{
    // Every entry refers to the one link (object 5): the count is what matters.
    QByteArray list = "/Annots [";
    list.reserve(list.size() + qsizetype(annotations) * 6 + 2);
    for (int i = 0; i < annotations; ++i)
        list += "5 0 R ";
    list += "]";
    return pdfOf("BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET\n",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 1,
                 {"<< /Type /Annot /Subtype /Link /Rect [72 690 200 712] /Border [0 0 0] >>"}, list);
}

namespace {

QByteArray rc4(const QByteArray &key, const QByteArray &data)
{
    std::array<quint8, 256> s;
    for (int i = 0; i < 256; ++i)
        s[i] = quint8(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + quint8(key.at(i % key.size()))) & 0xFF;
        std::swap(s[i], s[j]);
    }
    QByteArray out(data.size(), Qt::Uninitialized);
    for (qsizetype n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = char(quint8(data.at(n)) ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

QByteArray md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

QByteArray hexString(const QByteArray &bytes)
{
    return "<" + bytes.toHex() + ">";
}

} // namespace

QByteArray passwordPdf(const QByteArray &text)
{
    // The standard security handler, revision 2, as its reference describes it.
    const QByteArray padding = QByteArray::fromHex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");
    const auto padded = [&padding](const QByteArray &password) { return (password + padding).left(32); };
    const QByteArray id = md5("kelvrin test document");
    const QByteArray owner = rc4(md5(padded("owner secret")).left(5), padded("user secret"));
    const qint32 permissions = -4;
    QByteArray permissionBytes(4, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i)
        permissionBytes[i] = char((quint32(permissions) >> (8 * i)) & 0xFF);
    const QByteArray key = md5(padded("user secret") + owner + permissionBytes + id).left(5);
    const QByteArray user = rc4(key, padding);
    // The content stream is object 3, generation 0.
    const QByteArray streamKey = md5(key + QByteArray::fromHex("030000") + QByteArray::fromHex("0000")).left(10);
    const QByteArray encrypt = "<< /Filter /Standard /V 1 /R 2 /Length 40 /O " + hexString(owner) + " /U "
        + hexString(user) + " /P " + QByteArray::number(permissions) + " >>";
    return pdfOf("BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET\n",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 1, {encrypt}, {},
                 "/Encrypt 5 0 R /ID [" + hexString(id) + " " + hexString(id) + "]",
                 [&streamKey](const QByteArray &bytes) { return rc4(streamKey, bytes); });
}

QByteArray pdfWithAMissingPage(const QByteArray &text)
{
    QByteArray pdf = pdfOf("BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET\n",
                           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 2);
    // Object 9 does not exist; the reference keeps its length, so the
    // cross-reference table stays right.
    pdf.replace("/Kids [5 0 R 6 0 R ]", "/Kids [5 0 R 9 0 R ]");
    return pdf;
}

QByteArray imageOnlyPdf()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter painter(&writer);
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 10; x < 190; x += 7)
        image.setPixel(x, 50, qRgb(0, 0, 0));
    painter.drawImage(QRect(50, 50, 200, 100), image);
    painter.end();
    return buffer.data();
}

QByteArray zip(const QList<QPair<QString, QByteArray>> &entries)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    QuaZip archive(&buffer);
    archive.setAutoClose(false);
    archive.open(QuaZip::mdCreate);
    for (const auto &[name, content] : entries) {
        QuaZipFile file(&archive);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
        file.write(content);
        file.close();
    }
    archive.close();
    return buffer.data();
}

QByteArray documentXml(const QString &bodyXml)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                          "<w:body>%1</w:body></w:document>")
        .arg(bodyXml)
        .toUtf8();
}

QByteArray docx(const QString &bodyXml)
{
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>";
    return zip({{QStringLiteral("[Content_Types].xml"), types},
                {QStringLiteral("word/document.xml"), documentXml(bodyXml)}});
}

QString paragraph(const QString &text)
{
    return QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">%1</w:t></w:r></w:p>").arg(text.toHtmlEscaped());
}

QString attributes(int count)
{
    QString text;
    text.reserve(qsizetype(count) * 10);
    for (int i = 0; i < count; ++i)
        text += QStringLiteral(" a%1=\"\"").arg(i);
    return text;
}

QString prose(qsizetype length)
{
    static const char *words[] = {"security", "program", "board", "risk", "cloud", "team", "budget", "incident",
                                  "compliance", "vendor", "identity", "roadmap", "audit", "culture", "metrics"};
    std::mt19937 random(7);
    QString text;
    text.reserve(length + 16);
    while (text.size() < length)
        text += QLatin1String(words[random() % 15]) + QLatin1Char(' ');
    text.truncate(length);
    if (!text.isEmpty())
        text.back() = u'.';
    return text;
}

QString proseLines(qsizetype length)
{
    QString text = prose(length);
    for (qsizetype at = 70; at < text.size() - 1; at += 71)
        text[at] = u'\n';
    return text;
}

} // namespace TestDocuments
