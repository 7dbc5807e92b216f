#include "DocxTextReader.h"

#include "MarkupAttributeLimit.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QList>
#include <QXmlStreamReader>

#include <cstring>
#include <functional>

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

namespace {

// A possible start tag begins at the last '<' (XML allows none inside a tag),
// so each piece is scanned together with what follows that '<'. A longer
// stretch without any '<' is no real document.
constexpr qsizetype kMaxOpenStretch = 2 * 1024 * 1024;
constexpr qint64 kPieceBytes = 64 * 1024;

// Reads document.xml as it is inflated, piece by piece, and stops at the
// first limit: the inflated size, an element of too many attributes (found
// before the parser gets its tag), the text cap (the parser hands a long text
// on in pieces) or the budget. Only a parse that reached the document's end
// gives text.
DocxTextReader::Result parseInPieces(const std::function<qint64(char *, qint64)> &readPiece,
                                     const ReadBudget &budget)
{
    DocxTextReader::Result result;
    QXmlStreamReader reader;
    QString text;
    // Whether each open element is a run (w:r): tabs and breaks count only
    // inside runs (a paragraph's tab stops are also called w:tab).
    QList<bool> runStack;
    int textDepth = 0;
    bool wroteParagraph = false;
    int sinceCheck = 0;
    // The depth inside an element whose content is skipped.
    int skipping = 0;
    int depth = 0;
    bool rootClosed = false;
    QByteArray open;
    qint64 inflated = 0;
    bool inputEnded = false;
    char piece[kPieceBytes];

    for (;;) {
        // The tokens of what has come in so far.
        for (;;) {
            if (++sinceCheck == kTokensPerCheck) {
                sinceCheck = 0;
                result.stop = budget.stopReason();
            }
            // The paragraph mark of the last line is dropped below: one more is allowed.
            if (text.size() > budget.maxTextChars() + 1)
                result.stop = ReadBudget::Stop::tooMuchText;
            if (result.stop != ReadBudget::Stop::none)
                return result;
            const QXmlStreamReader::TokenType token = reader.readNext();
            const bool premature = reader.error() == QXmlStreamReader::PrematureEndOfDocumentError;
            if (premature && !inputEnded)
                break;
            if (token == QXmlStreamReader::EndDocument || (premature && rootClosed)) {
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
            // Malformed, or cut off before its end: never part of a text as all of it.
            if (reader.hasError())
                return result;
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
            } else if (token == QXmlStreamReader::EndElement) {
                rootClosed = --depth == 0;
            }
            if (skipping > 0) {
                // Inside a fallback: only its depth matters.
                if (token == QXmlStreamReader::StartElement)
                    ++skipping;
                else if (token == QXmlStreamReader::EndElement)
                    --skipping;
                continue;
            }
            switch (token) {
            case QXmlStreamReader::StartElement: {
                const bool parentIsRun = !runStack.isEmpty() && runStack.last();
                if (reader.namespaceUri() == kMarkupCompatibilityNamespace
                    && reader.name() == QLatin1String("Fallback")) {
                    // The fallback repeats the content of the preferred choice.
                    skipping = 1;
                    continue;
                }
                runStack.append(isWord(reader, QLatin1String("r")));
                if (isWord(reader, QLatin1String("t"))) {
                    ++textDepth;
                } else if (parentIsRun && isWord(reader, QLatin1String("tab"))) {
                    text.append(QLatin1Char('\t'));
                } else if (parentIsRun
                           && (isWord(reader, QLatin1String("br")) || isWord(reader, QLatin1String("cr")))) {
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
        if (budget.shouldStop()) {
            result.stop = budget.stopReason();
            return result;
        }
        const qint64 got = readPiece(piece, kPieceBytes);
        if (got < 0)
            return result;
        if (got == 0) {
            inputEnded = true;
            continue;
        }
        inflated += got;
        result.inflatedBytes = inflated;
        if (inflated > DocxTextReader::maxInflatedBytes) {
            result.stop = ReadBudget::Stop::inflatesTooFar;
            return result;
        }
        // The parser compares each attribute with every earlier one of its
        // element: a crowded tag is refused before the parser sees it whole.
        open.append(piece, got);
        if (!MarkupAttributeLimit::isWithinLimit(open, MarkupAttributeLimit::Syntax::xml)) {
            result.stop = ReadBudget::Stop::tooManyAttributes;
            return result;
        }
        const qsizetype lastOpen = open.lastIndexOf('<');
        if (lastOpen < 0)
            open.clear();
        else
            open.remove(0, lastOpen);
        // The parser hands on a text only once it has all of it: a text that
        // runs on past what its characters could take is too long already.
        if (textDepth > 0 && open.size() > 3 * budget.maxTextChars() + kPieceBytes) {
            result.stop = ReadBudget::Stop::tooMuchText;
            return result;
        }
        if (textDepth == 0 && open.size() > kMaxOpenStretch)
            return result;
        reader.addData(QByteArray(piece, got));
    }
}

} // namespace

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
    result = parseInPieces([&part](char *into, qint64 size) { return part.read(into, size); }, budget);
    // A damaged entry shows as a CRC or inflate error only at its end.
    if (result.text && (part.close(), part.getZipError() != UNZ_OK))
        result.text.reset();
    return result;
}

DocxTextReader::Result DocxTextReader::textOfDocumentXml(const QByteArray &xml, const ReadBudget &budget)
{
    qsizetype at = 0;
    return parseInPieces(
        [&xml, &at](char *into, qint64 size) {
            const qint64 taken = std::min<qint64>(size, xml.size() - at);
            std::memcpy(into, xml.constData() + at, size_t(taken));
            at += taken;
            return taken;
        },
        budget);
}
