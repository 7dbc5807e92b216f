#include "DocxTextReader.h"

#include "HtmlTextReader.h"
#include "MarkupAttributeLimit.h"
#include "MimeHtmlPart.h"
#include "RtfTextReader.h"
#include "TextFileDecoder.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QList>
#include <QUrl>
#include <QXmlStreamReader>

#include <cstring>
#include <functional>

namespace {

const QString kWordNamespace = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kStrictWordNamespace = QStringLiteral("http://purl.oclc.org/ooxml/wordprocessingml/main");
const QString kMarkupCompatibilityNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");
const QString kRelationshipsNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kStrictRelationshipsNamespace = QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships");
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

// A part of another format that the body holds at its place (w:altChunk):
// a web page or a text pasted into a Word document.
struct EmbeddedChunk
{
    // Where its text goes in the body's text.
    qsizetype at = 0;
    // Its relationship in word/_rels/document.xml.rels.
    QString relationshipId;
};

struct BodyText
{
    DocxTextReader::Result result;
    QList<EmbeddedChunk> chunks;
};

// Reads document.xml as it is inflated, piece by piece, and stops at the
// first limit: the inflated size, an element of too many attributes (found
// before the parser gets its tag), the text cap (the parser hands a long text
// on in pieces) or the budget. Only a parse that reached the document's end
// gives text. An embedded part stands as a paragraph of its own, empty until
// its text is put in at `chunks`.
BodyText parseInPieces(const std::function<qint64(char *, qint64)> &readPiece, const ReadBudget &budget,
                       qint64 inflatedBefore = 0)
{
    BodyText body;
    DocxTextReader::Result &result = body.result;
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
    qint64 inflated = inflatedBefore;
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
                return body;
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
                    return body;
                }
                result.text = text;
                return body;
            }
            // Malformed, or cut off before its end: never part of a text as all of it.
            if (reader.hasError())
                return body;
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
                } else if (isWord(reader, QLatin1String("altChunk"))) {
                    QStringView id = reader.attributes().value(kRelationshipsNamespace, QLatin1String("id"));
                    if (id.isEmpty())
                        id = reader.attributes().value(kStrictRelationshipsNamespace, QLatin1String("id"));
                    body.chunks.append({text.size(), id.toString()});
                    text.append(QLatin1Char('\n'));
                    wroteParagraph = true;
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
            return body;
        }
        const qint64 got = readPiece(piece, kPieceBytes);
        if (got < 0)
            return body;
        if (got == 0) {
            inputEnded = true;
            continue;
        }
        inflated += got;
        result.inflatedBytes = inflated;
        if (inflated > DocxTextReader::maxInflatedBytes) {
            result.stop = ReadBudget::Stop::inflatesTooFar;
            return body;
        }
        // The parser compares each attribute with every earlier one of its
        // element: a crowded tag is refused before the parser sees it whole.
        open.append(piece, got);
        if (!MarkupAttributeLimit::isWithinLimit(open, MarkupAttributeLimit::Syntax::xml)) {
            result.stop = ReadBudget::Stop::tooManyAttributes;
            return body;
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
            return body;
        }
        if (textDepth == 0 && open.size() > kMaxOpenStretch)
            return body;
        reader.addData(QByteArray(piece, got));
    }
}

// One whole part of the package, inflated within what is left of the cap
// that all parts share. None for a part that is missing or damaged.
struct PartBytes
{
    std::optional<QByteArray> bytes;
    ReadBudget::Stop stop = ReadBudget::Stop::none;
};

PartBytes readPart(QuaZip &zip, const QString &name, qint64 *inflated, const ReadBudget &budget)
{
    PartBytes result;
    // Part names are compared without regard to case.
    if (!zip.setCurrentFile(name, QuaZip::csInsensitive))
        return result;
    QuaZipFile part(&zip);
    if (!part.open(QIODevice::ReadOnly))
        return result;
    QByteArray bytes;
    char piece[kPieceBytes];
    for (;;) {
        if (budget.shouldStop()) {
            result.stop = budget.stopReason();
            return result;
        }
        const qint64 got = part.read(piece, kPieceBytes);
        if (got < 0)
            return result;
        if (got == 0)
            break;
        *inflated += got;
        if (*inflated > DocxTextReader::maxInflatedBytes) {
            result.stop = ReadBudget::Stop::inflatesTooFar;
            return result;
        }
        bytes.append(piece, got);
    }
    part.close();
    if (part.getZipError() == UNZ_OK)
        result.bytes = std::move(bytes);
    return result;
}

// The elements of a small package part (relationships, content types),
// each as its attributes; none when it is not well-formed XML.
std::optional<QList<QXmlStreamAttributes>> elementsOf(const QByteArray &xml, QLatin1String element)
{
    QXmlStreamReader reader(xml);
    QList<QXmlStreamAttributes> found;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == element)
            found.append(reader.attributes());
    }
    if (reader.hasError())
        return std::nullopt;
    return found;
}

enum class ChunkFormat {
    html,
    webArchive,
    text,
    rtf,
    other,
};

ChunkFormat formatOfType(QString type)
{
    type = type.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (type == QLatin1String("text/html") || type == QLatin1String("application/xhtml+xml"))
        return ChunkFormat::html;
    if (type == QLatin1String("message/rfc822") || type == QLatin1String("multipart/related"))
        return ChunkFormat::webArchive;
    if (type == QLatin1String("text/plain"))
        return ChunkFormat::text;
    if (type == QLatin1String("application/rtf") || type == QLatin1String("text/rtf"))
        return ChunkFormat::rtf;
    return ChunkFormat::other;
}

ChunkFormat formatOfName(const QString &part)
{
    const QString extension = part.section(QLatin1Char('.'), -1).toLower();
    if (extension == QLatin1String("htm") || extension == QLatin1String("html") || extension == QLatin1String("xhtml"))
        return ChunkFormat::html;
    if (extension == QLatin1String("mht") || extension == QLatin1String("mhtml"))
        return ChunkFormat::webArchive;
    if (extension == QLatin1String("txt"))
        return ChunkFormat::text;
    if (extension == QLatin1String("rtf"))
        return ChunkFormat::rtf;
    return ChunkFormat::other;
}

// The embedded parts of a document, read from its package: where each one's
// relationship points, in the format the package's content types give it.
class EmbeddedParts
{
public:
    EmbeddedParts(QuaZip &zip, qint64 *inflated, const ReadBudget &budget)
        : m_zip(zip)
        , m_inflated(inflated)
        , m_budget(budget)
    {
    }

    // The relationships and content types; false when they cannot be read.
    bool load()
    {
        const auto relationships = smallPart(QStringLiteral("word/_rels/document.xml.rels"), QLatin1String("Relationship"));
        const auto types = smallPart(QStringLiteral("[Content_Types].xml"), QLatin1String());
        if (!relationships)
            return false;
        for (const QXmlStreamAttributes &attributes : *relationships) {
            // Only embedded parts: a link to something outside is never read.
            if (attributes.value(QLatin1String("TargetMode")).compare(QLatin1String("External"), Qt::CaseInsensitive) == 0
                || !attributes.value(QLatin1String("Type")).endsWith(QLatin1String("/aFChunk")))
                continue;
            m_targets.insert(attributes.value(QLatin1String("Id")).toString(),
                             partName(attributes.value(QLatin1String("Target")).toString()));
        }
        for (const QXmlStreamAttributes &attributes : types.value_or(QList<QXmlStreamAttributes>())) {
            const QString type = attributes.value(QLatin1String("ContentType")).toString();
            if (attributes.hasAttribute(QLatin1String("Extension")))
                m_byExtension.insert(attributes.value(QLatin1String("Extension")).toString().toLower(), type);
            else if (attributes.hasAttribute(QLatin1String("PartName")))
                m_byPart.insert(attributes.value(QLatin1String("PartName")).toString().mid(1).toLower(), type);
        }
        return m_stop == ReadBudget::Stop::none;
    }

    ReadBudget::Stop stop() const { return m_stop; }

    // The text of the part a relationship names; none when it cannot be read
    // (stop() then says why, when a limit stopped it).
    std::optional<QString> textOf(const QString &relationshipId)
    {
        const auto target = m_targets.constFind(relationshipId);
        if (target == m_targets.cend() || target->isEmpty())
            return std::nullopt;
        const PartBytes part = readPart(m_zip, *target, m_inflated, m_budget);
        if (!part.bytes) {
            m_stop = part.stop;
            return std::nullopt;
        }
        const QByteArray &bytes = *part.bytes;
        ChunkFormat format = formatOfType(m_byPart.value(target->toLower(), m_byExtension.value(
                                                                              target->section(QLatin1Char('.'), -1).toLower())));
        if (format == ChunkFormat::other)
            format = formatOfName(*target);
        if (format == ChunkFormat::other && HtmlTextReader::looksLikeHtml(bytes))
            format = ChunkFormat::html;
        std::optional<QString> text;
        switch (format) {
        case ChunkFormat::html: {
            const HtmlTextReader::Result html = HtmlTextReader::readBounded(bytes, QByteArray(), m_budget);
            m_stop = html.stop;
            text = html.text;
            break;
        }
        case ChunkFormat::webArchive: {
            const auto page = MimeHtmlPart::of(bytes);
            if (!page) {
                m_stop = ReadBudget::Stop::unreadableEmbeddedPart;
                return std::nullopt;
            }
            const HtmlTextReader::Result html = HtmlTextReader::readBounded(page->html, page->charset, m_budget);
            m_stop = html.stop;
            text = html.text;
            break;
        }
        case ChunkFormat::text: {
            const TextFileDecoder::Result decoded = TextFileDecoder::decode(bytes, m_budget.maxTextChars());
            m_stop = decoded.stop;
            text = decoded.text;
            break;
        }
        case ChunkFormat::rtf: {
            const RtfTextReader::Result rtf = RtfTextReader::readBounded(bytes, m_budget);
            m_stop = rtf.stop;
            text = rtf.text;
            break;
        }
        case ChunkFormat::other:
            // A part of a format not read here: the document would be read
            // without it, so it is not read at all.
            m_stop = ReadBudget::Stop::unreadableEmbeddedPart;
            return std::nullopt;
        }
        if (m_stop != ReadBudget::Stop::none || !text)
            return std::nullopt;
        // The part stands as paragraphs of its own: its last line end is the body's.
        while (text->endsWith(QLatin1Char('\n')) || text->endsWith(QLatin1Char('\r')))
            text->chop(1);
        return text;
    }

private:
    // A relationship's target as a part name: relative to the body's folder,
    // or from the package's root.
    static QString partName(const QString &target)
    {
        const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
        const QString path = decoded.startsWith(QLatin1Char('/')) ? decoded.mid(1)
                                                                  : QDir::cleanPath(QStringLiteral("word/") + decoded);
        if (path.startsWith(QLatin1String("../")) || path.startsWith(QLatin1Char('/')) || path == QLatin1String(".."))
            return QString();
        return path;
    }

    std::optional<QList<QXmlStreamAttributes>> smallPart(const QString &name, QLatin1String element)
    {
        const PartBytes part = readPart(m_zip, name, m_inflated, m_budget);
        if (!part.bytes) {
            m_stop = part.stop;
            return std::nullopt;
        }
        // The parser compares each attribute with every earlier one of its element.
        if (!MarkupAttributeLimit::isWithinLimit(*part.bytes, MarkupAttributeLimit::Syntax::xml)) {
            m_stop = ReadBudget::Stop::tooManyAttributes;
            return std::nullopt;
        }
        if (element.isEmpty()) {
            // Content types: every Default and Override.
            auto defaults = elementsOf(*part.bytes, QLatin1String("Default"));
            const auto overrides = elementsOf(*part.bytes, QLatin1String("Override"));
            if (!defaults || !overrides)
                return std::nullopt;
            *defaults += *overrides;
            return defaults;
        }
        return elementsOf(*part.bytes, element);
    }

    QuaZip &m_zip;
    qint64 *m_inflated;
    const ReadBudget &m_budget;
    ReadBudget::Stop m_stop = ReadBudget::Stop::none;
    QHash<QString, QString> m_targets;
    QHash<QString, QString> m_byExtension;
    QHash<QString, QString> m_byPart;
};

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
    BodyText body;
    {
        QuaZipFile part(&zip);
        if (!part.open(QIODevice::ReadOnly))
            return result;
        body = parseInPieces([&part](char *into, qint64 size) { return part.read(into, size); }, budget);
        // A damaged entry shows as a CRC or inflate error only at its end.
        if (body.result.text && (part.close(), part.getZipError() != UNZ_OK))
            body.result.text.reset();
    }
    if (!body.result.text || body.chunks.isEmpty())
        return body.result;

    // Embedded parts, each read through the reader of its format and put in
    // at its place: the document is read whole or not at all.
    result.inflatedBytes = body.result.inflatedBytes;
    EmbeddedParts parts(zip, &result.inflatedBytes, budget);
    if (!parts.load()) {
        result.stop = parts.stop();
        return result;
    }
    const QString &text = *body.result.text;
    QString whole;
    qsizetype from = 0;
    for (const EmbeddedChunk &chunk : std::as_const(body.chunks)) {
        const std::optional<QString> chunkText = parts.textOf(chunk.relationshipId);
        if (!chunkText) {
            result.stop = parts.stop();
            return result;
        }
        const qsizetype at = std::min(chunk.at, text.size());
        whole += QStringView(text).sliced(from, at - from);
        whole += *chunkText;
        from = at;
        if (whole.size() > budget.maxTextChars()) {
            result.stop = ReadBudget::Stop::tooMuchText;
            return result;
        }
    }
    whole += QStringView(text).sliced(from);
    if (whole.size() > budget.maxTextChars()) {
        result.stop = ReadBudget::Stop::tooMuchText;
        return result;
    }
    result.text = std::move(whole);
    return result;
}

DocxTextReader::Result DocxTextReader::textOfDocumentXml(const QByteArray &xml, const ReadBudget &budget)
{
    qsizetype at = 0;
    const BodyText body = parseInPieces(
        [&xml, &at](char *into, qint64 size) {
            const qint64 taken = std::min<qint64>(size, xml.size() - at);
            std::memcpy(into, xml.constData() + at, size_t(taken));
            at += taken;
            return taken;
        },
        budget);
    // Embedded parts live in the package, which a lone part lacks.
    if (!body.chunks.isEmpty())
        return {};
    return body.result;
}
