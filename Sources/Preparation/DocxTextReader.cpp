#include "DocxTextReader.h"

#include "MarkupAttributeLimit.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QList>
#include <QXmlStreamReader>

namespace {

const QString kWordNamespace = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kStrictWordNamespace = QStringLiteral("http://purl.oclc.org/ooxml/wordprocessingml/main");
const QString kMarkupCompatibilityNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");
// The budget is asked once per this many tokens.
constexpr int kTokensPerCheck = 1024;

bool isWord(const QXmlStreamReader &reader, QLatin1String name)
{
    const QStringView ns = reader.namespaceUri();
    return reader.name() == name && (ns == kWordNamespace || ns == kStrictWordNamespace);
}

} // namespace

bool DocxTextReader::looksLikeZip(const QByteArray &bytes)
{
    return bytes.startsWith("PK\x03\x04");
}

std::optional<QString> DocxTextReader::read(const QByteArray &docx)
{
    return readBounded(docx, ReadBudget()).text;
}

DocxTextReader::Result DocxTextReader::readBounded(const QByteArray &docx, const ReadBudget &budget)
{
    Result result;
    if (!looksLikeZip(docx))
        return result;
    QBuffer buffer;
    buffer.setData(docx);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        return result;
    if (!zip.setCurrentFile(QStringLiteral("word/document.xml"), QuaZip::csSensitive))
        return result;
    QuaZipFile part(&zip);
    if (!part.open(QIODevice::ReadOnly))
        return result;

    // The compressed size is taken from the archive, but can be no larger
    // than the archive itself, so a lying header cannot buy a bigger budget.
    const qint64 compressed = qBound<qint64>(1, part.csize(), docx.size());
    const qint64 inflationBudget = qMin(maxInflatedBytes, compressed * maxInflationRatio);

    QByteArray xml;
    char chunk[64 * 1024];
    for (;;) {
        if (budget.shouldStop()) {
            result.stop = budget.stopReason();
            return result;
        }
        const qint64 got = part.read(chunk, sizeof chunk);
        if (got < 0)
            return result;
        if (got == 0)
            break;
        if (xml.size() + got > inflationBudget)
            return result;
        xml.append(chunk, got);
    }
    part.close();
    // A damaged entry shows as a CRC or inflate error only at the end.
    if (part.getZipError() != UNZ_OK)
        return result;
    return textOfDocumentXml(xml, budget);
}

DocxTextReader::Result DocxTextReader::textOfDocumentXml(const QByteArray &xml, const ReadBudget &budget)
{
    Result result;
    // The parser compares each attribute with every earlier one of its element.
    if (!MarkupAttributeLimit::isWithinLimit(xml, MarkupAttributeLimit::Syntax::xml)) {
        result.stop = ReadBudget::Stop::tooManyAttributes;
        return result;
    }
    QXmlStreamReader reader(xml);
    QString text;
    // Whether each open element is a run (w:r): tabs and breaks count only
    // inside runs (a paragraph's tab stops are also called w:tab).
    QList<bool> runStack;
    int textDepth = 0;
    bool wroteParagraph = false;
    int sinceCheck = 0;

    while (!reader.atEnd()) {
        if (++sinceCheck == kTokensPerCheck) {
            sinceCheck = 0;
            result.stop = budget.stopReason();
        }
        // The paragraph mark of the last line is dropped below: one more is allowed.
        if (text.size() > budget.maxTextChars() + 1)
            result.stop = ReadBudget::Stop::tooMuchText;
        if (result.stop != ReadBudget::Stop::none)
            return result;
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const bool parentIsRun = !runStack.isEmpty() && runStack.last();
            if (reader.namespaceUri() == kMarkupCompatibilityNamespace && reader.name() == QLatin1String("Fallback")) {
                // The fallback repeats the content of the preferred choice.
                reader.skipCurrentElement();
                continue;
            }
            runStack.append(isWord(reader, QLatin1String("r")));
            if (isWord(reader, QLatin1String("t"))) {
                ++textDepth;
            } else if (parentIsRun && isWord(reader, QLatin1String("tab"))) {
                text.append(QLatin1Char('\t'));
            } else if (parentIsRun && (isWord(reader, QLatin1String("br")) || isWord(reader, QLatin1String("cr")))) {
                text.append(QLatin1Char('\n'));
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!runStack.isEmpty())
                runStack.removeLast();
            if (isWord(reader, QLatin1String("t"))) {
                --textDepth;
            } else if (isWord(reader, QLatin1String("p"))) {
                text.append(QLatin1Char('\n'));
                wroteParagraph = true;
            }
            break;
        case QXmlStreamReader::Characters:
            if (textDepth > 0)
                text.append(reader.text());
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return result;
    // Paragraphs are lines: the last one needs no line feed of its own.
    if (wroteParagraph && text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.size() > budget.maxTextChars()) {
        result.stop = ReadBudget::Stop::tooMuchText;
        return result;
    }
    result.text = text;
    return result;
}
