#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Documents the tests make themselves: PDFs drawn with QPdfWriter, zip
// archives and DOCX packages written with QuaZip.
namespace TestDocuments {

// One page per text, drawn in DejaVu Sans.
QByteArray textPdf(const QStringList &pages);
// One page whose small, deflated content stream inflates to about
// `inflatedBytes` of drawing operators: cheap to send, slow to read.
QByteArray heavyPagePdf(qsizetype inflatedBytes);
// Pages of `lines` copies of the line, in a font whose text layer has A, B,
// C, D and E as the ligatures U+FB01 (fi), U+FB02 (fl), U+FB03 (ffi),
// U+FB04 (ffl) and U+FB00 (ff). The PDF reader keeps at most
// 50,000 characters of one page.
QByteArray ligaturePdf(const QByteArray &line, int lines, int pages = 1);
// One page of text drawn where each piece says, in DejaVu Sans of its size
// (points; the page is A4 at 72 dots an inch), in the order given: as
// resume builders place text, each box where the design puts it.
struct PlacedText
{
    qreal x = 0;
    qreal y = 0;
    int pointSize = 11;
    QString text;
};
QByteArray placedTextPdf(const QList<PlacedText> &pieces);
// A page holding only a picture: no text layer.
QByteArray imageOnlyPdf();
// Two pages by its page tree: the first draws the text, the second is
// missing from the file.
QByteArray pdfWithAMissingPage(const QByteArray &text);
// One page that draws the text and lists `annotations` link annotations.
QByteArray annotatedPdf(const QByteArray &text, int annotations);
// One page that draws the text, encrypted with the standard security handler
// (RC4, 40 bits) under a user password: it opens only with that password.
QByteArray passwordPdf(const QByteArray &text);
// `pages` pages that each draw the same line (in Helvetica), cheap to make
// in any number.
QByteArray repeatedPagePdf(const QByteArray &text, int pages);
// A well-formed PDF whose page tree is empty.
QByteArray pagelessPdf();
// A zip archive with these (name, content) entries, deflated.
QByteArray zip(const QList<QPair<QString, QByteArray>> &entries);
// A minimal DOCX package around the body XML (the children of w:body).
QByteArray docx(const QString &bodyXml);
// A DOCX package around the body XML with more parts beside it (numbering,
// styles, footnotes), each as its name in the package and its root element's
// name and content: the Word namespace is declared on the root.
struct WordPart
{
    QString name;
    QString root;
    QString content;
};
QByteArray docxWith(const QString &bodyXml, const QList<WordPart> &parts);
// document.xml around the body XML.
QByteArray documentXml(const QString &bodyXml);
// A part that a DOCX body embeds at its place (w:altChunk r:id="id"), as web
// apps export to Word: its name in the package, its content type and bytes.
struct EmbeddedPart
{
    QString id;
    QString name;
    QString contentType;
    QByteArray bytes;
};
// A DOCX package around the body XML (which may name the parts' ids in
// w:altChunk elements), with the parts, their relationships and content types.
QByteArray docxWithParts(const QString &bodyXml, const QList<EmbeddedPart> &parts);
// A paragraph of one run with the text (XML-escaped).
QString paragraph(const QString &text);
// `count` attributes with distinct names, each after a blank: ` a0="" a1=""`.
QString attributes(int count);
// Words in a fixed random order, `length` characters in all, ending in a
// full stop: text that deflates about as well as prose.
QString prose(qsizetype length);
// The same prose as lines of 70 characters and a line feed.
QString proseLines(qsizetype length);

// Documents laid out as people's own are: a two-page resume, a careers page
// of about 31,000 characters of text among its navigation, scripts and
// styles, manuals of numbered sections with steps and tables, and a report
// of long paragraphs.
struct RealDocument
{
    // "resume", "careers", "manual-36", "manual-73", "report".
    QString name;
    // The same content in each format it is brought in.
    QByteArray pdf;
    QByteArray docx;
    QByteArray rtf;
    QByteArray html;
    QByteArray text;
    // The text's last line: read whole, the import has it.
    QString lastWords;
    int pdfPages = 0;
};
RealDocument resume();
RealDocument careersPage();
// A manual of about `pages` pages.
RealDocument manual(int pages);
// A report of about 200,000 characters on 28 pages.
RealDocument report();
// A job posting of about 16,000 characters whose legal and equal-opportunity
// paragraph alone is 12,500.
RealDocument posting();
// A posting in Chinese whose description is one paragraph of 11,900
// characters. Its PDF is left empty: no font here draws Chinese.
RealDocument chinesePosting();
// Chinese prose: common characters, a comma or a full stop every few.
QString chineseProse(qsizetype length);
// The HTML laid out on A4 pages by Qt's text engine in a serif font of the
// size, as a word processor prints it: headings, justified paragraphs, lists
// and tables.
QByteArray laidOutPdf(const QString &html, int pointSize, int *pages = nullptr);

} // namespace TestDocuments
