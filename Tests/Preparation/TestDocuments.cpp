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
#include <QTextDocument>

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

QByteArray placedTextPdf(const QList<PlacedText> &pieces)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (const PlacedText &piece : pieces) {
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), piece.pointSize));
        painter.drawText(QPointF(piece.x, piece.y), piece.text);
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

QByteArray repeatedPagePdf(const QByteArray &text, int pages)
{
    return pdfOf("BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET\n", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                 pages);
}

QByteArray pagelessPdf()
{
    return pdfOf("BT /F1 12 Tf 72 700 Td (Nowhere) Tj ET\n", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 0);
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

QByteArray docxWith(const QString &bodyXml, const QList<WordPart> &parts)
{
    QList<QPair<QString, QByteArray>> entries{{QStringLiteral("word/document.xml"), documentXml(bodyXml)}};
    for (const WordPart &part : parts)
        entries.append({part.name, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                                  "<w:%1 xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                                  "%2</w:%1>")
                                       .arg(part.root, part.content)
                                       .toUtf8()});
    return zip(entries);
}

QByteArray docxWithParts(const QString &bodyXml, const QList<EmbeddedPart> &parts)
{
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Default Extension=\"rels\" "
                       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Override PartName=\"/word/document.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
    QByteArray relationships = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                               "<Relationship Id=\"rIdStyles\" "
                               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                               "Target=\"styles.xml\"/>";
    QList<QPair<QString, QByteArray>> entries;
    for (const EmbeddedPart &part : parts) {
        types += "<Override PartName=\"/" + part.name.toUtf8() + "\" ContentType=\"" + part.contentType.toUtf8() + "\"/>";
        // Word writes targets relative to the body's folder.
        const QString target = part.name.startsWith(QLatin1String("word/")) ? part.name.mid(5) : QLatin1Char('/') + part.name;
        relationships += "<Relationship Id=\"" + part.id.toUtf8()
            + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/aFChunk\" Target=\""
            + target.toUtf8() + "\"/>";
        entries.append({part.name, part.bytes});
    }
    types += "</Types>";
    relationships += "</Relationships>";
    const QByteArray document =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                       "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                       "<w:body>%1<w:sectPr/></w:body></w:document>")
            .arg(bodyXml)
            .toUtf8();
    entries.prepend({QStringLiteral("word/_rels/document.xml.rels"), relationships});
    entries.prepend({QStringLiteral("word/document.xml"), document});
    entries.prepend({QStringLiteral("[Content_Types].xml"), types});
    return zip(entries);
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

namespace TestDocuments {

namespace {

// A document as blocks, written out in each format from the one source.
struct Block
{
    enum class Kind { heading, paragraph, bullets, table };
    Kind kind = Kind::paragraph;
    QStringList items; // heading or paragraph: one; bullets: each; table: cells row by row
    int columns = 0;
};

using Blocks = QList<Block>;

Block heading(const QString &text)
{
    return {Block::Kind::heading, {text}, 0};
}

Block para(const QString &text)
{
    return {Block::Kind::paragraph, {text}, 0};
}

Block bullets(const QStringList &items)
{
    return {Block::Kind::bullets, items, 0};
}

Block table(int columns, const QStringList &cells)
{
    return {Block::Kind::table, cells, columns};
}

// Prose that starts at word `seed` of the fixed order, so sections differ.
QString words(qsizetype length, int seed)
{
    const QString text = prose(length + qsizetype(seed % 97) * 9);
    QString part = text.right(length).trimmed();
    if (!part.isEmpty())
        part[0] = part.at(0).toUpper();
    return part;
}

QString htmlOf(const Blocks &blocks)
{
    QString html;
    for (const Block &block : blocks) {
        switch (block.kind) {
        case Block::Kind::heading:
            html += QStringLiteral("<h2>%1</h2>\n").arg(block.items.constFirst().toHtmlEscaped());
            break;
        case Block::Kind::paragraph:
            html += QStringLiteral("<p align=\"justify\">%1</p>\n").arg(block.items.constFirst().toHtmlEscaped());
            break;
        case Block::Kind::bullets:
            html += QStringLiteral("<ul>\n");
            for (const QString &item : block.items)
                html += QStringLiteral("  <li>%1</li>\n").arg(item.toHtmlEscaped());
            html += QStringLiteral("</ul>\n");
            break;
        case Block::Kind::table:
            html += QStringLiteral("<table border=\"1\" cellpadding=\"3\" cellspacing=\"0\" width=\"100%\">\n");
            for (qsizetype i = 0; i < block.items.size(); i += block.columns) {
                html += QStringLiteral("<tr>");
                for (int c = 0; c < block.columns && i + c < block.items.size(); ++c)
                    html += QStringLiteral("<td>%1</td>").arg(block.items.at(i + c).toHtmlEscaped());
                html += QStringLiteral("</tr>\n");
            }
            html += QStringLiteral("</table>\n");
            break;
        }
    }
    return html;
}

QString textOf(const Blocks &blocks)
{
    QString text;
    for (const Block &block : blocks) {
        switch (block.kind) {
        case Block::Kind::heading:
            text += block.items.constFirst() + QStringLiteral("\n\n");
            break;
        case Block::Kind::paragraph:
            text += block.items.constFirst() + QStringLiteral("\n\n");
            break;
        case Block::Kind::bullets:
            for (const QString &item : block.items)
                text += QStringLiteral("  • ") + item + QLatin1Char('\n');
            text += QLatin1Char('\n');
            break;
        case Block::Kind::table:
            for (qsizetype i = 0; i < block.items.size(); i += block.columns)
                text += block.items.mid(i, block.columns).join(QLatin1Char('\t')) + QLatin1Char('\n');
            text += QLatin1Char('\n');
            break;
        }
    }
    return text;
}

// A paragraph as Word writes one: properties, and the text split into runs
// (spelling marks and revision ids split them mid-word).
QString wordParagraph(const QString &text, const QString &style = QString(), bool listItem = false)
{
    QString xml = QStringLiteral("<w:p w:rsidR=\"00A1B2C3\" w:rsidRDefault=\"00D4E5F6\"><w:pPr>");
    if (!style.isEmpty())
        xml += QStringLiteral("<w:pStyle w:val=\"%1\"/>").arg(style);
    if (listItem)
        xml += QStringLiteral("<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>");
    xml += QStringLiteral("<w:spacing w:after=\"120\"/><w:jc w:val=\"both\"/></w:pPr>");
    for (qsizetype at = 0; at < text.size(); at += 37) {
        xml += QStringLiteral("<w:r><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/><w:sz w:val=\"22\"/></w:rPr>"
                              "<w:t xml:space=\"preserve\">%1</w:t></w:r>")
                   .arg(text.mid(at, 37).toHtmlEscaped());
        if (at % 111 == 0)
            xml += QStringLiteral("<w:proofErr w:type=\"spellStart\"/><w:bookmarkStart w:id=\"%1\" w:name=\"_Ref%1\"/>"
                                  "<w:bookmarkEnd w:id=\"%1\"/><w:proofErr w:type=\"spellEnd\"/>")
                       .arg(at);
    }
    return xml + QStringLiteral("</w:p>");
}

QByteArray docxOf(const Blocks &blocks)
{
    QString body;
    for (const Block &block : blocks) {
        switch (block.kind) {
        case Block::Kind::heading:
            body += wordParagraph(block.items.constFirst(), QStringLiteral("Heading2"));
            break;
        case Block::Kind::paragraph:
            body += wordParagraph(block.items.constFirst());
            break;
        case Block::Kind::bullets:
            for (const QString &item : block.items)
                body += wordParagraph(item, QStringLiteral("ListParagraph"), true);
            break;
        case Block::Kind::table:
            body += QStringLiteral("<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"5000\" "
                                   "w:type=\"pct\"/></w:tblPr><w:tblGrid/>");
            for (qsizetype i = 0; i < block.items.size(); i += block.columns) {
                body += QStringLiteral("<w:tr>");
                for (int c = 0; c < block.columns && i + c < block.items.size(); ++c)
                    body += QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"2400\" w:type=\"dxa\"/></w:tcPr>")
                        + wordParagraph(block.items.at(i + c)) + QStringLiteral("</w:tc>");
                body += QStringLiteral("</w:tr>");
            }
            body += QStringLiteral("</w:tbl>");
            break;
        }
    }
    body += QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
                           "w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>");
    return docx(body);
}

QByteArray rtfEscaped(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}')
            out += '\\' + QByteArray(1, char(u));
        else if (u == '\t')
            out += "\\tab ";
        else if (u < 0x80)
            out += char(u);
        else if (u < 0x100)
            out += "\\'" + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            out += "\\u" + QByteArray::number(qint16(u)) + "?";
    }
    return out;
}

QByteArray rtfOf(const Blocks &blocks)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033"
                     "{\\fonttbl{\\f0\\fswiss\\fcharset0 Calibri;}{\\f1\\fnil\\fcharset2 Symbol;}}\n"
                     "{\\colortbl ;\\red31\\green56\\blue100;}\n"
                     "{\\*\\generator Riched20 10.0.19041}{\\info{\\author Sam Rivera}}\\viewkind4\\uc1\n";
    for (const Block &block : blocks) {
        switch (block.kind) {
        case Block::Kind::heading:
            rtf += "\\pard\\sa120\\sl276\\slmult1\\cf1\\b\\f0\\fs26 " + rtfEscaped(block.items.constFirst())
                + "\\cf0\\b0\\fs22\\par\n";
            break;
        case Block::Kind::paragraph:
            rtf += "\\pard\\sa200\\sl276\\slmult1\\qj\\f0\\fs22 " + rtfEscaped(block.items.constFirst()) + "\\par\n";
            break;
        case Block::Kind::bullets:
            for (const QString &item : block.items)
                rtf += "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li720"
                       "\\sa200\\sl276\\slmult1 "
                    + rtfEscaped(item) + "\\par\n";
            break;
        case Block::Kind::table:
            for (qsizetype i = 0; i < block.items.size(); i += block.columns) {
                rtf += "\\trowd\\trgaph108";
                for (int c = 1; c <= block.columns; ++c)
                    rtf += "\\cellx" + QByteArray::number(c * 2400);
                rtf += "\n";
                for (int c = 0; c < block.columns && i + c < block.items.size(); ++c)
                    rtf += "\\pard\\intbl " + rtfEscaped(block.items.at(i + c)) + "\\cell ";
                rtf += "\\row\n";
            }
            rtf += "\\pard\\par\n";
            break;
        }
    }
    return rtf + "}\n";
}

RealDocument documentOf(const QString &name, const QString &title, Blocks blocks, int pointSize = 10)
{
    RealDocument document;
    document.name = name;
    // A closing line short enough that no layout breaks it.
    document.lastWords = QStringLiteral("Reference %1 ends here.").arg(name);
    blocks << para(document.lastWords);
    const QString body = htmlOf(blocks);
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                                        "<title>%1</title></head><body>\n<h1>%1</h1>\n%2</body></html>\n")
                             .arg(title.toHtmlEscaped(), body);
    document.html = html.toUtf8();
    document.pdf = laidOutPdf(html, pointSize, &document.pdfPages);
    Blocks titled = blocks;
    titled.prepend(heading(title));
    document.docx = docxOf(titled);
    document.rtf = rtfOf(titled);
    document.text = textOf(titled).toUtf8();
    return document;
}

} // namespace

QByteArray laidOutPdf(const QString &html, int pointSize, int *pages)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setCreator(QStringLiteral("Kelvrin tests"));
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Serif"), pointSize));
    document.setHtml(html);
    document.print(&writer);
    const QByteArray pdf = buffer.data();
    if (pages) {
        // Every page object, not the page tree ("/Type /Pages").
        *pages = 0;
        for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1))
            *pages += pdf.at(at + 11) != 's';
    }
    return pdf;
}

RealDocument resume()
{
    const QStringList roles = {QStringLiteral("Director of Security Engineering, Northwind Health (2019–present)"),
                               QStringLiteral("Senior Manager, Cloud Security, Fabrikam Retail (2015–2019)"),
                               QStringLiteral("Security Engineer, Contoso Bank (2011–2015)")};
    Blocks blocks = {para(QStringLiteral("Sam Rivera · Lisbon, Portugal · sam.rivera@example.com · +351 912 345 678 · "
                                         "linkedin.com/in/sam-rivera-sec")),
                     heading(QStringLiteral("Summary")), para(words(620, 1))};
    blocks << heading(QStringLiteral("Experience"));
    for (int i = 0; i < roles.size(); ++i) {
        blocks << para(roles.at(i));
        QStringList points;
        for (int p = 0; p < 6; ++p)
            points << words(150 + 17 * p, i * 11 + p) + QStringLiteral(" (cut incident costs by %1%)").arg(12 + p * 7);
        blocks << bullets(points);
    }
    blocks << heading(QStringLiteral("Skills"))
           << table(3, {QStringLiteral("Cloud"), QStringLiteral("AWS, Azure, GCP, Kubernetes"), QStringLiteral("Expert"),
                        QStringLiteral("Compliance"), QStringLiteral("SOC 2, ISO 27001, HIPAA, PCI DSS"),
                        QStringLiteral("Advanced"), QStringLiteral("Leadership"),
                        QStringLiteral("Teams of 25, budgets of €4M"), QStringLiteral("Advanced")})
           << heading(QStringLiteral("Education"))
           << para(QStringLiteral("M.Sc. Information Security, Instituto Superior Técnico, 2011"))
           << heading(QStringLiteral("Publications and talks")) << para(words(900, 5));
    return documentOf(QStringLiteral("resume"), QStringLiteral("Sam Rivera — Security Leader"), blocks);
}

RealDocument careersPage()
{
    // The job's text among what a careers site wraps it in: a style sheet, a
    // tag manager, a menu of every team and city, a cookie notice, a list of
    // other openings, a footer and the posting's structured data.
    QString page = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                                  "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                                  "<title>Staff Security Engineer | Careers at Northwind</title><style>");
    for (int i = 0; i < 400; ++i)
        page += QStringLiteral(".c%1{margin:0 %2px;padding:4px;color:#1f3864}@media(max-width:600px){.c%1{display:none}}")
                    .arg(i)
                    .arg(i % 17);
    page += QStringLiteral("</style><script>window.dataLayer=window.dataLayer||[];");
    for (int i = 0; i < 200; ++i)
        page += QStringLiteral("dataLayer.push({event:'view',id:%1,team:'t%2'});").arg(i).arg(i % 9);
    page += QStringLiteral("</script><script type=\"application/ld+json\">{\"@context\":\"https://schema.org\","
                           "\"@type\":\"JobPosting\",\"title\":\"Staff Security Engineer\"}</script></head><body>"
                           "<div id=\"cookie\" class=\"c1\"><p>We use cookies to improve your experience. "
                           "<a href=\"/privacy\">Privacy</a></p><button>Accept all</button></div>"
                           "<header><nav><ul>");
    const QStringList teams = {QStringLiteral("Engineering"), QStringLiteral("Security"), QStringLiteral("Design"),
                               QStringLiteral("Sales"), QStringLiteral("Finance"), QStringLiteral("People")};
    const QStringList cities = {QStringLiteral("Lisbon"), QStringLiteral("Berlin"), QStringLiteral("Toronto"),
                                QStringLiteral("Austin"), QStringLiteral("Singapore")};
    for (const QString &team : teams) {
        page += QStringLiteral("<li class=\"c2\"><a href=\"/teams/%1\">%1</a><ul>").arg(team);
        for (const QString &city : cities)
            page += QStringLiteral("<li><a href=\"/teams/%1/%2\"><span class=\"c3\">%1 in %2</span></a></li>").arg(team, city);
        page += QStringLiteral("</ul></li>");
    }
    page += QStringLiteral("</ul></nav></header><main><article><h1>Staff Security Engineer</h1>"
                           "<p class=\"c4\"><span>Lisbon or remote (EU)</span> · <span>Full time</span></p>");
    Blocks blocks;
    for (int section = 0; section < 18; ++section) {
        blocks << heading(QStringLiteral("What you will do, part %1").arg(section + 1)) << para(words(1100, section));
        QStringList points;
        for (int p = 0; p < 5; ++p)
            points << words(120, section * 5 + p);
        blocks << bullets(points);
    }
    // The posting's own closing line, as documentOf() ends every format.
    const QString body = htmlOf(blocks) + QStringLiteral("<p>Reference careers ends here.</p>");
    page += QStringLiteral("<div class=\"c5\"><div class=\"c6\"><section>") + body
        + QStringLiteral("</section></div></div><a class=\"c7\" href=\"/apply\">Apply now</a></article><aside><h2>Other "
                         "openings</h2><ul>");
    for (int i = 0; i < 120; ++i)
        page += QStringLiteral("<li><a href=\"/jobs/%1\">%2 Engineer, %3</a></li>")
                    .arg(i)
                    .arg(teams.at(i % teams.size()), cities.at(i % cities.size()));
    page += QStringLiteral("</ul></aside></main><footer><p>© 2027 Northwind. All rights reserved.</p>"
                           "<svg width=\"24\" height=\"24\"><path d=\"M0 0L24 24\"/></svg></footer>"
                           "<script src=\"/static/app.js\" defer></script></body></html>\n");
    RealDocument document = documentOf(QStringLiteral("careers"), QStringLiteral("Staff Security Engineer"), blocks);
    // The page as the site serves it; the other formats hold the posting.
    document.html = page.toUtf8();
    return document;
}

RealDocument manual(int pages)
{
    Blocks blocks;
    for (int section = 1; blocks.size() < 8 * pages; ++section) {
        blocks << heading(QStringLiteral("%1. Operating the gateway: procedure %1").arg(section))
               << para(words(700, section))
               << bullets({QStringLiteral("Step 1: ") + words(110, section + 1),
                           QStringLiteral("Step 2: ") + words(90, section + 2),
                           QStringLiteral("Step 3: run gatewayctl rotate --keys --region=eu-west-1")})
               << table(3, {QStringLiteral("Setting"), QStringLiteral("Default"), QStringLiteral("Notes"),
                            QStringLiteral("timeout_ms"), QStringLiteral("%1").arg(section * 250), words(60, section),
                            QStringLiteral("retries"), QStringLiteral("3"), words(50, section + 3)})
               << para(words(450, section + 7));
    }
    // About 2,600 characters a page, as a manual with its tables and lists has.
    while (textOf(blocks).size() > qsizetype(pages) * 2600 && blocks.size() > 10)
        blocks.removeLast();
    return documentOf(QStringLiteral("manual-%1").arg(pages), QStringLiteral("Gateway Operations Manual"), blocks, 12);
}

RealDocument report()
{
    Blocks blocks;
    for (int chapter = 1; textOf(blocks).size() < 198000; ++chapter) {
        blocks << heading(QStringLiteral("%1. Findings on vendor risk, part %1").arg(chapter));
        for (int p = 0; p < 6; ++p)
            blocks << para(words(1400, chapter * 6 + p));
    }
    return documentOf(QStringLiteral("report"), QStringLiteral("Annual Security Report 2026"), blocks, 8);
}

RealDocument posting()
{
    QStringList duties;
    for (int i = 0; i < 8; ++i)
        duties << words(140, 40 + i);
    const Blocks blocks = {para(QStringLiteral("Northwind Health · Lisbon or remote (EU) · Full time")),
                           heading(QStringLiteral("About the role")), para(words(2100, 31)),
                           heading(QStringLiteral("What you will do")), bullets(duties),
                           heading(QStringLiteral("Equal opportunity and legal notices")),
                           para(QStringLiteral("Northwind Health is an equal opportunity employer. ") + words(12450, 77))};
    return documentOf(QStringLiteral("posting"), QStringLiteral("Staff Security Engineer"), blocks);
}

QString chineseProse(qsizetype length)
{
    static const char16_t common[] = u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动"
                                     u"同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自"
                                     u"二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日";
    const qsizetype count = qsizetype(std::size(common)) - 1;
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; text.size() < length; ++i) {
        text += QChar(common[(i * 37 + i / 7) % count]);
        if (i % 13 == 12 && text.size() < length)
            text += QChar(i % 39 == 38 ? u'。' : u'，');
    }
    return text;
}

RealDocument chinesePosting()
{
    const Blocks blocks = {para(QStringLiteral("北风健康 · 里斯本 · 全职")), heading(QStringLiteral("职位描述")),
                           para(chineseProse(11900))};
    RealDocument document = documentOf(QStringLiteral("chinese-posting"), QStringLiteral("高级安全工程师"), blocks);
    document.pdf.clear();
    return document;
}

} // namespace TestDocuments
