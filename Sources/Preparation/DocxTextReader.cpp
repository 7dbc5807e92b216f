#include "DocxTextReader.h"

#include "HtmlTextReader.h"
#include "MarkupAttributeLimit.h"
#include "MimeHtmlPart.h"
#include "RtfTextReader.h"
#include "SymbolFontText.h"
#include "TextFileDecoder.h"
#include "WordListNumbering.h"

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

// The marks of footnotes and endnotes: numbered in the order the body refers
// to them, as Word numbers them by default (1, 2, 3 for footnotes; i, ii,
// iii for endnotes), and written "[1]" where the superscript stands.
class NoteMarks
{
public:
    enum class Kind {
        footnote,
        endnote,
    };

    // The mark of a reference in the body; a reference with a mark of its
    // own (a symbol in the text after it) gets none.
    QString referenceMark(Kind kind, const QString &id, bool customMark)
    {
        QList<QString> &order = m_order[index(kind)];
        if (!customMark && !order.contains(id))
            order.append(id);
        return customMark ? QString() : markOf(kind, id);
    }
    // The mark a note shows before its own text.
    QString markOf(Kind kind, const QString &id) const
    {
        const qsizetype number = m_order[index(kind)].indexOf(id) + 1;
        if (number == 0)
            return QString();
        const QString label = kind == Kind::footnote ? QString::number(number)
                                                     : WordListNumbering::romanNumeral(int(number)).toLower();
        return QStringLiteral("[%1]").arg(label);
    }
    const QList<QString> &referenced(Kind kind) const { return m_order[index(kind)]; }

private:
    static int index(Kind kind) { return kind == Kind::footnote ? 0 : 1; }

    QList<QString> m_order[2];
};

bool isOn(QStringView value)
{
    return value.isEmpty() || value == QLatin1String("1") || value == QLatin1String("true") || value == QLatin1String("on");
}

QStringView wordAttribute(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    const QStringView value = attributes.value(kWordNamespace, name);
    return value.isNull() ? attributes.value(kStrictWordNamespace, name) : value;
}

// What one part's parse gave.
struct PartText
{
    DocxTextReader::Result result;
    QList<EmbeddedChunk> chunks;
    // For the notes parts: each note's text by its id.
    QHash<QString, QString> notes;
};

// Reads a story part (the body, the footnotes or the endnotes) as it is
// inflated, piece by piece, as Word shows it: runs' text, tabs and breaks,
// the labels of list paragraphs, symbols, non-breaking hyphens and note
// marks; deleted, moved-away and hidden text, old properties of tracked
// changes and fallbacks that repeat a preferred choice are left out, and a
// paragraph whose mark was deleted runs on into the next. It stops at the
// first limit: the inflated size, an element of too many attributes (found
// before the parser gets its tag), the text cap or the budget. The text cap
// is checked as the bytes come in, also in a text the parser has not handed
// on yet (it hands a text on only whole). Only a parse that reached the
// part's end gives text. An embedded part stands as a paragraph of its own,
// empty until its text is put in at `chunks`.
class StoryParser
{
public:
    StoryParser(const ReadBudget &budget, qsizetype maxChars, WordListNumbering *numbering, NoteMarks *marks,
                std::optional<NoteMarks::Kind> notesKind)
        : m_budget(budget)
        , m_maxChars(maxChars)
        , m_numbering(numbering)
        , m_marks(marks)
        , m_notesKind(notesKind)
    {
    }

    PartText parse(const std::function<qint64(char *, qint64)> &readPiece, qint64 inflatedBefore)
    {
        DocxTextReader::Result &result = m_part.result;
        qint64 inflated = inflatedBefore;
        bool inputEnded = false;
        char piece[kPieceBytes];
        for (;;) {
            // The tokens of what has come in so far.
            for (;;) {
                if (++m_sinceCheck == kTokensPerCheck) {
                    m_sinceCheck = 0;
                    result.stop = m_budget.stopReason();
                }
                // The paragraph mark of the last line is dropped below: one more is allowed.
                if (m_written > m_maxChars + 1)
                    result.stop = ReadBudget::Stop::tooMuchText;
                if (result.stop != ReadBudget::Stop::none)
                    return std::move(m_part);
                const QXmlStreamReader::TokenType token = m_reader.readNext();
                const bool premature = m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError;
                if (premature && !inputEnded)
                    break;
                if (token == QXmlStreamReader::EndDocument || (premature && m_rootClosed)) {
                    // Paragraphs are lines: the last one needs no line feed of its own.
                    if (m_wroteParagraph && m_text.endsWith(QLatin1Char('\n')))
                        m_text.chop(1);
                    if (m_text.size() > m_maxChars) {
                        result.stop = ReadBudget::Stop::tooMuchText;
                        return std::move(m_part);
                    }
                    result.text = std::move(m_text);
                    return std::move(m_part);
                }
                // Malformed, or cut off before its end: never part of a text as all of it.
                if (m_reader.hasError())
                    return std::move(m_part);
                take(token);
            }
            // A text the parser holds back until its end counts already.
            if (m_textDepth > 0 && m_written + m_pendingText > m_maxChars + 1) {
                result.stop = ReadBudget::Stop::tooMuchText;
                return std::move(m_part);
            }
            if (m_budget.shouldStop()) {
                result.stop = m_budget.stopReason();
                return std::move(m_part);
            }
            const qint64 got = readPiece(piece, kPieceBytes);
            if (got < 0)
                return std::move(m_part);
            if (got == 0) {
                inputEnded = true;
                continue;
            }
            inflated += got;
            result.inflatedBytes = inflated;
            if (inflated > DocxTextReader::maxInflatedBytes) {
                result.stop = ReadBudget::Stop::inflatesTooFar;
                return std::move(m_part);
            }
            if (!scan(QByteArrayView(piece, got)))
                return std::move(m_part);
            m_reader.addData(QByteArray(piece, got));
        }
    }

private:
    // Follows the raw bytes: where a possible tag begins and ends, and how
    // many characters of text came since the last tag. Linear in the bytes.
    bool scan(QByteArrayView bytes)
    {
        qsizetype tagFrom = m_inTag ? 0 : -1;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char c = bytes.at(i);
            if (c == '<') {
                // Any '<' may open a tag, as the attribute check counts them.
                m_openTag.clear();
                tagFrom = i;
                m_inTag = true;
                m_tagLength = 0;
                m_quote = 0;
                m_pendingText = 0;
                m_inEntity = false;
                continue;
            }
            if (m_inTag) {
                if (++m_tagLength == 1) {
                    // Comments, declarations and instructions quote nothing.
                    m_declaration = c == '!' || c == '?';
                } else if (m_quote != 0) {
                    if (c == m_quote)
                        m_quote = 0;
                } else if ((c == '"' || c == '\'') && !m_declaration) {
                    m_quote = c;
                } else if (c == '>') {
                    m_openTag.append(bytes.sliced(tagFrom, i + 1 - tagFrom));
                    // The parser compares each attribute with every earlier
                    // one of its element: a crowded tag is refused before the
                    // parser sees it.
                    if (!MarkupAttributeLimit::isWithinLimit(m_openTag, MarkupAttributeLimit::Syntax::xml)) {
                        m_part.result.stop = ReadBudget::Stop::tooManyAttributes;
                        return false;
                    }
                    m_openTag.clear();
                    m_inTag = false;
                    tagFrom = -1;
                }
                continue;
            }
            // Text: an entity or a character reference is one character, a
            // character beyond the basic plane two, a carriage return none.
            const auto byte = static_cast<unsigned char>(c);
            if (c == '&') {
                m_inEntity = true;
                ++m_pendingText;
            } else if (m_inEntity) {
                m_inEntity = c != ';';
            } else if ((byte & 0xC0) != 0x80 && c != '\r') {
                m_pendingText += byte >= 0xF0 ? 2 : 1;
            }
        }
        if (m_inTag) {
            m_openTag.append(bytes.sliced(tagFrom));
            if (!MarkupAttributeLimit::isWithinLimit(m_openTag, MarkupAttributeLimit::Syntax::xml)) {
                m_part.result.stop = ReadBudget::Stop::tooManyAttributes;
                return false;
            }
            // A tag that runs on for megabytes is no real document.
            if (m_openTag.size() > kMaxOpenStretch)
                return false;
        }
        return true;
    }

    void write(QStringView text)
    {
        m_text.append(text);
        m_written += text.size();
    }

    void write(QChar c)
    {
        m_text.append(c);
        ++m_written;
    }

    void take(QXmlStreamReader::TokenType token)
    {
        if (token == QXmlStreamReader::StartElement) {
            ++m_depth;
        } else if (token == QXmlStreamReader::EndElement) {
            m_rootClosed = --m_depth == 0;
        }
        if (m_skipping > 0) {
            // Inside what is left out: only its depth matters.
            if (token == QXmlStreamReader::StartElement)
                ++m_skipping;
            else if (token == QXmlStreamReader::EndElement)
                --m_skipping;
            return;
        }
        switch (token) {
        case QXmlStreamReader::StartElement:
            startElement();
            break;
        case QXmlStreamReader::EndElement:
            endElement();
            break;
        case QXmlStreamReader::Characters:
            if (m_textDepth > 0 && !m_runHidden)
                write(m_reader.text());
            break;
        default:
            break;
        }
    }

    void startElement()
    {
        const bool parentIsRun = !m_runStack.isEmpty() && m_runStack.last();
        const bool word = m_reader.namespaceUri() == kWordNamespace || m_reader.namespaceUri() == kStrictWordNamespace;
        const QStringView name = m_reader.name();
        if (m_reader.namespaceUri() == kMarkupCompatibilityNamespace && name == QLatin1String("Fallback")) {
            // The fallback repeats the content of the preferred choice.
            m_skipping = 1;
            return;
        }
        if (word && m_paragraphPropertiesDepth > 0 && m_inMarkProperties
            && (name == QLatin1String("del") || name == QLatin1String("moveFrom"))) {
            // The paragraph's own mark was deleted or moved away.
            m_markDeleted = true;
        }
        if (word
            && (name == QLatin1String("del") || name == QLatin1String("moveFrom") || name.endsWith(QLatin1String("Change")))) {
            // Deleted and moved-away text, and the properties a tracked
            // change replaced: Word shows neither.
            m_skipping = 1;
            return;
        }
        m_runStack.append(word && name == QLatin1String("r"));
        if (!word) {
            return;
        } else if (name == QLatin1String("p")) {
            m_markDeleted = false;
            m_paragraphNumId.clear();
            m_paragraphLevel.reset();
            m_paragraphStyle.clear();
            m_hasNumbering = false;
        } else if (name == QLatin1String("pPr")) {
            ++m_paragraphPropertiesDepth;
        } else if (m_paragraphPropertiesDepth > 0) {
            const QXmlStreamAttributes attributes = m_reader.attributes();
            if (name == QLatin1String("rPr"))
                m_inMarkProperties = true;
            else if (name == QLatin1String("pStyle"))
                m_paragraphStyle = wordAttribute(attributes, QLatin1String("val")).toString();
            else if (name == QLatin1String("numPr"))
                m_hasNumbering = true;
            else if (name == QLatin1String("numId"))
                m_paragraphNumId = wordAttribute(attributes, QLatin1String("val")).toString();
            else if (name == QLatin1String("ilvl"))
                m_paragraphLevel = wordAttribute(attributes, QLatin1String("val")).toInt();
        } else if (name == QLatin1String("r")) {
            m_runHidden = false;
        } else if (name == QLatin1String("rPr")) {
            m_inRunProperties = true;
        } else if (m_inRunProperties && name == QLatin1String("vanish")) {
            // Hidden text.
            m_runHidden = isOn(wordAttribute(m_reader.attributes(), QLatin1String("val")));
        } else if (name == QLatin1String("t")) {
            ++m_textDepth;
        } else if (m_notesKind && m_depth == 2 && (name == QLatin1String("footnote") || name == QLatin1String("endnote"))) {
            m_noteId = wordAttribute(m_reader.attributes(), QLatin1String("id")).toString();
            m_noteStart = m_text.size();
        } else if (name == QLatin1String("altChunk")) {
            QStringView id = m_reader.attributes().value(kRelationshipsNamespace, QLatin1String("id"));
            if (id.isEmpty())
                id = m_reader.attributes().value(kStrictRelationshipsNamespace, QLatin1String("id"));
            m_part.chunks.append({m_text.size(), id.toString()});
            write(QLatin1Char('\n'));
            m_wroteParagraph = true;
        } else if (!parentIsRun || m_runHidden) {
            return;
        } else if (name == QLatin1String("tab") || name == QLatin1String("ptab")) {
            write(QLatin1Char('\t'));
        } else if (name == QLatin1String("br") || name == QLatin1String("cr")) {
            write(QLatin1Char('\n'));
        } else if (name == QLatin1String("noBreakHyphen")) {
            write(QChar(0x2011));
        } else if (name == QLatin1String("sym")) {
            const QXmlStreamAttributes attributes = m_reader.attributes();
            bool ok = false;
            const uint code = wordAttribute(attributes, QLatin1String("char")).toUInt(&ok, 16);
            if (ok && code <= 0xFFFF)
                write(SymbolFontText::character(wordAttribute(attributes, QLatin1String("font")), char16_t(code)));
        } else if (m_marks && (name == QLatin1String("footnoteReference") || name == QLatin1String("endnoteReference"))) {
            const QXmlStreamAttributes attributes = m_reader.attributes();
            const auto kind = name == QLatin1String("footnoteReference") ? NoteMarks::Kind::footnote
                                                                          : NoteMarks::Kind::endnote;
            write(m_marks->referenceMark(kind, wordAttribute(attributes, QLatin1String("id")).toString(),
                                         isOn(wordAttribute(attributes, QLatin1String("customMarkFollows")))
                                             && !wordAttribute(attributes, QLatin1String("customMarkFollows")).isNull()));
        } else if (m_marks && m_notesKind && (name == QLatin1String("footnoteRef") || name == QLatin1String("endnoteRef"))) {
            write(m_marks->markOf(*m_notesKind, m_noteId));
        }
    }

    void endElement()
    {
        if (!m_runStack.isEmpty())
            m_runStack.removeLast();
        const bool word = m_reader.namespaceUri() == kWordNamespace || m_reader.namespaceUri() == kStrictWordNamespace;
        if (!word)
            return;
        const QStringView name = m_reader.name();
        if (name == QLatin1String("t")) {
            --m_textDepth;
        } else if (name == QLatin1String("rPr")) {
            m_inRunProperties = false;
            if (m_paragraphPropertiesDepth > 0)
                m_inMarkProperties = false;
        } else if (name == QLatin1String("pPr") && m_paragraphPropertiesDepth > 0) {
            if (--m_paragraphPropertiesDepth == 0)
                writeListLabel();
        } else if (name == QLatin1String("p")) {
            // A deleted paragraph mark joins the paragraph to the next.
            if (!m_markDeleted) {
                write(QLatin1Char('\n'));
                m_wroteParagraph = true;
            }
        } else if (m_notesKind && m_depth == 1 && (name == QLatin1String("footnote") || name == QLatin1String("endnote"))) {
            QString note = m_text.mid(m_noteStart);
            while (note.endsWith(QLatin1Char('\n')))
                note.chop(1);
            m_part.notes.insert(m_noteId, note);
            m_text.truncate(m_noteStart);
            m_noteId.clear();
        }
    }

    void writeListLabel()
    {
        if (!m_numbering)
            return;
        // The style's list, unless the paragraph names its own (numId 0 takes it out).
        const WordListNumbering::Membership style = m_numbering->styleMembership(m_paragraphStyle);
        const QString numId = m_hasNumbering && !m_paragraphNumId.isEmpty() ? m_paragraphNumId : style.numId;
        const int level = m_paragraphLevel.value_or(style.level.value_or(0));
        if (!numId.isEmpty())
            write(m_numbering->nextLabel(numId, level));
    }

    const ReadBudget &m_budget;
    const qsizetype m_maxChars;
    WordListNumbering *m_numbering;
    NoteMarks *m_marks;
    const std::optional<NoteMarks::Kind> m_notesKind;
    PartText m_part;
    QXmlStreamReader m_reader;
    QString m_text;
    // Characters written, notes already put aside included.
    qsizetype m_written = 0;
    // Whether each open element is a run (w:r): tabs and breaks count only
    // inside runs (a paragraph's tab stops are also called w:tab).
    QList<bool> m_runStack;
    int m_textDepth = 0;
    bool m_wroteParagraph = false;
    int m_sinceCheck = 0;
    // The depth inside an element whose content is skipped.
    int m_skipping = 0;
    int m_depth = 0;
    bool m_rootClosed = false;
    // The paragraph being read.
    int m_paragraphPropertiesDepth = 0;
    bool m_inMarkProperties = false;
    bool m_markDeleted = false;
    bool m_hasNumbering = false;
    QString m_paragraphNumId;
    std::optional<int> m_paragraphLevel;
    QString m_paragraphStyle;
    bool m_inRunProperties = false;
    bool m_runHidden = false;
    // The note being read (notes parts).
    QString m_noteId;
    qsizetype m_noteStart = 0;
    // The raw bytes: a possible tag not yet ended, and the text since the last one.
    QByteArray m_openTag;
    bool m_inTag = false;
    qsizetype m_tagLength = 0;
    bool m_declaration = false;
    char m_quote = 0;
    bool m_inEntity = false;
    qsizetype m_pendingText = 0;
};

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

namespace {

// One story part of the package, parsed as it is inflated; none as text when
// it is missing (`missing` then says so) or damaged.
PartText parseStory(QuaZip &zip, const QString &name, StoryParser &parser, qint64 inflatedBefore, bool *missing = nullptr)
{
    PartText story;
    if (!zip.setCurrentFile(name, QuaZip::csInsensitive)) {
        if (missing)
            *missing = true;
        story.result.inflatedBytes = inflatedBefore;
        return story;
    }
    QuaZipFile part(&zip);
    if (!part.open(QIODevice::ReadOnly))
        return story;
    story = parser.parse([&part](char *into, qint64 size) { return part.read(into, size); }, inflatedBefore);
    // A damaged entry shows as a CRC or inflate error only at its end.
    if (story.result.text && (part.close(), part.getZipError() != UNZ_OK))
        story.result.text.reset();
    return story;
}

// A small part that the body's text depends on (numbering, styles): empty
// when the package has none.
PartBytes readOptionalPart(QuaZip &zip, const QString &name, qint64 *inflated, const ReadBudget &budget)
{
    if (!zip.setCurrentFile(name, QuaZip::csInsensitive))
        return {QByteArray(), ReadBudget::Stop::none};
    PartBytes part = readPart(zip, name, inflated, budget);
    if (part.bytes && !MarkupAttributeLimit::isWithinLimit(*part.bytes, MarkupAttributeLimit::Syntax::xml))
        return {std::nullopt, ReadBudget::Stop::tooManyAttributes};
    return part;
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

    // The lists' labels live beside the body, in its numbering and its styles.
    qint64 inflated = 0;
    const PartBytes numberingXml = readOptionalPart(zip, QStringLiteral("word/numbering.xml"), &inflated, budget);
    const PartBytes stylesXml = numberingXml.bytes && !numberingXml.bytes->isEmpty()
        ? readOptionalPart(zip, QStringLiteral("word/styles.xml"), &inflated, budget)
        : PartBytes{QByteArray(), ReadBudget::Stop::none};
    if (!numberingXml.bytes || !stylesXml.bytes) {
        result.stop = numberingXml.bytes ? stylesXml.stop : numberingXml.stop;
        result.inflatedBytes = inflated;
        return result;
    }
    WordListNumbering numbering;
    // Lists a word processor could not draw either are read without labels.
    const bool numbered = numbering.load(*numberingXml.bytes, *stylesXml.bytes);

    NoteMarks marks;
    StoryParser bodyParser(budget, budget.maxTextChars(), numbered ? &numbering : nullptr, &marks, std::nullopt);
    const PartText body = parseStory(zip, QStringLiteral("word/document.xml"), bodyParser, inflated);
    result.inflatedBytes = body.result.inflatedBytes;
    if (!body.result.text)
        return body.result;
    QString text = *body.result.text;

    // Footnotes and endnotes follow the body, in the order the body refers
    // to them, each after its mark.
    QStringList notes;
    for (const auto &[kind, name] : {std::pair{NoteMarks::Kind::footnote, QStringLiteral("word/footnotes.xml")},
                                     std::pair{NoteMarks::Kind::endnote, QStringLiteral("word/endnotes.xml")}}) {
        if (marks.referenced(kind).isEmpty())
            continue;
        const qsizetype written = text.size() + notes.join(QLatin1Char('\n')).size();
        StoryParser notesParser(budget, std::max<qsizetype>(0, budget.maxTextChars() - written), numbered ? &numbering : nullptr,
                                &marks, kind);
        const PartText part = parseStory(zip, name, notesParser, result.inflatedBytes);
        result.inflatedBytes = part.result.inflatedBytes;
        if (part.result.stop != ReadBudget::Stop::none) {
            result.stop = part.result.stop;
            return result;
        }
        if (!part.result.text)
            continue;
        for (const QString &id : marks.referenced(kind)) {
            const auto note = part.notes.constFind(id);
            if (note != part.notes.cend() && !note->isEmpty())
                notes.append(*note);
        }
    }

    if (!body.chunks.isEmpty()) {
        // Embedded parts, each read through the reader of its format and put
        // in at its place: the document is read whole or not at all.
        EmbeddedParts parts(zip, &result.inflatedBytes, budget);
        if (!parts.load()) {
            result.stop = parts.stop();
            return result;
        }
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
        text = std::move(whole);
    }
    if (!notes.isEmpty())
        text += QLatin1Char('\n') + notes.join(QLatin1Char('\n'));
    if (text.size() > budget.maxTextChars()) {
        result.stop = ReadBudget::Stop::tooMuchText;
        return result;
    }
    result.text = std::move(text);
    return result;
}

DocxTextReader::Result DocxTextReader::textOfDocumentXml(const QByteArray &xml, const ReadBudget &budget)
{
    qsizetype at = 0;
    StoryParser parser(budget, budget.maxTextChars(), nullptr, nullptr, std::nullopt);
    const PartText body = parser.parse(
        [&xml, &at](char *into, qint64 size) {
            const qint64 taken = std::min<qint64>(size, xml.size() - at);
            std::memcpy(into, xml.constData() + at, size_t(taken));
            at += taken;
            return taken;
        },
        0);
    // Embedded parts live in the package, which a lone part lacks.
    if (!body.chunks.isEmpty())
        return {};
    return body.result;
}
