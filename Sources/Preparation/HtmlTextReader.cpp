#include "HtmlTextReader.h"

#include "MarkupAttributeLimit.h"
#include "TextCodecs.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Browsers look for the charset within the first kilobytes only.
constexpr qsizetype kPrescanBytes = 4096;
// The budget is asked once per this many nodes.
constexpr int kNodesPerCheck = 1024;

QString decodeUtf8Lenient(const QByteArray &bytes)
{
    return QStringDecoder(QStringDecoder::Utf8).decode(bytes);
}

void ensureLibxmlInitialised()
{
    // Once per process, before any thread parses.
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    Q_UNUSED(initialised);
}

// What an element means to the text. libxml2's HTML parser gives element
// names in lowercase.
enum ElementRole : unsigned {
    inlineRole = 0,
    // Its content is never shown.
    hiddenRole = 1,
    // It begins and ends a line of its own.
    blockRole = 2,
    // Its white space is kept.
    preformattedRole = 4,
    cellRole = 8,
    lineBreakRole = 16,
    ruleRole = 32,
};

unsigned roleOf(const xmlNode *node)
{
    static const std::unordered_map<std::string_view, unsigned> roles = [] {
        std::unordered_map<std::string_view, unsigned> map;
        for (const char *name : {"script", "style", "head", "title", "template"})
            map.emplace(name, hiddenRole);
        for (const char *name :
             {"address", "article", "aside", "blockquote", "body", "caption", "center", "dd", "details", "dialog", "dir",
              "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5",
              "h6", "header", "hgroup", "html", "legend", "li", "main", "menu", "nav", "ol", "p", "section",
              "summary", "table", "tbody", "tfoot", "thead", "tr", "ul"})
            map.emplace(name, blockRole);
        for (const char *name : {"pre", "listing", "plaintext", "xmp"})
            map.emplace(name, blockRole | preformattedRole);
        map.emplace("textarea", preformattedRole);
        map.emplace("td", blockRole | cellRole);
        map.emplace("th", blockRole | cellRole);
        map.emplace("br", lineBreakRole);
        map.emplace("hr", ruleRole);
        return map;
    }();
    if (!node->name)
        return inlineRole;
    const auto found = roles.find(std::string_view(reinterpret_cast<const char *>(node->name)));
    return found == roles.end() ? inlineRole : found->second;
}

bool isCollapsible(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Writes a page's text as lines: each block is a line (an empty one only
// where a table cell, a rule or a <br> gives it), white space collapses
// outside preformatted text, and no object replacement marks get through.
class PageTextWriter
{
public:
    explicit PageTextWriter(const ReadBudget &budget)
        : m_budget(budget)
    {
    }

    void walk(const xmlNode *root)
    {
        const xmlNode *node = root;
        int sinceCheck = 0;
        while (node && m_stop == ReadBudget::Stop::none) {
            if (++sinceCheck == kNodesPerCheck) {
                sinceCheck = 0;
                m_stop = m_budget.stopReason();
                if (m_stop != ReadBudget::Stop::none)
                    return;
            }
            const bool descend = enter(node);
            if (descend && node->children) {
                node = node->children;
                continue;
            }
            if (descend)
                leave(node);
            // Up until a node has a next sibling, leaving each element passed.
            while (node && node != root && !node->next) {
                node = node->parent;
                if (node)
                    leave(node);
            }
            node = (node && node != root) ? node->next : nullptr;
        }
    }

    QString text()
    {
        endBlock();
        return m_lines.join(QLatin1Char('\n'));
    }

    ReadBudget::Stop stop() const { return m_stop; }

private:
    // Returns whether to go into the node's children (and later leave it).
    bool enter(const xmlNode *node)
    {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            appendText(node->content);
            return false;
        }
        if (node->type != XML_ELEMENT_NODE)
            return false;
        const unsigned role = roleOf(node);
        if (role & hiddenRole)
            return false;
        if (role & lineBreakRole) {
            m_pendingSpace = false;
            append(u'\n');
            return false;
        }
        if (role & ruleRole) {
            endBlock();
            m_lines.append(QString());
            return false;
        }
        if (role & blockRole)
            endBlock();
        if (role & cellRole)
            m_cells.push_back(m_lines.size());
        if (role & preformattedRole) {
            ++m_preformatted;
            m_atPreStart = true;
        }
        return true;
    }

    void leave(const xmlNode *node)
    {
        if (node->type != XML_ELEMENT_NODE)
            return;
        const unsigned role = roleOf(node);
        if ((role & preformattedRole) && m_preformatted > 0)
            --m_preformatted;
        if (role & blockRole)
            endBlock();
        if ((role & cellRole) && !m_cells.empty()) {
            // An empty cell keeps its line, so rows keep their shape.
            if (m_lines.size() == m_cells.back())
                m_lines.append(QString());
            m_cells.pop_back();
        }
    }

    void appendText(const xmlChar *content)
    {
        if (!content)
            return;
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(content));
        qsizetype i = 0;
        if (m_preformatted > 0 && m_atPreStart) {
            // The line break right after <pre> is markup, not text.
            if (text.startsWith(QLatin1String("\r\n")))
                i = 2;
            else if (text.startsWith(QLatin1Char('\n')) || text.startsWith(QLatin1Char('\r')))
                i = 1;
        }
        m_atPreStart = false;
        for (; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            if (c == QChar::ObjectReplacementCharacter)
                continue;
            if (m_preformatted > 0) {
                if (c == u'\r') {
                    if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                        continue;
                    append(u'\n');
                } else {
                    append(c == QChar::Nbsp ? u' ' : c);
                }
                continue;
            }
            if (isCollapsible(c)) {
                m_pendingSpace = !m_current.isEmpty() && !m_current.endsWith(QLatin1Char('\n'));
                continue;
            }
            if (m_pendingSpace) {
                append(u' ');
                m_pendingSpace = false;
            }
            append(c == QChar::Nbsp ? u' ' : c);
        }
    }

    void append(char16_t c)
    {
        m_current.append(QChar(c));
        if (++m_length > m_budget.maxTextChars())
            m_stop = ReadBudget::Stop::tooMuchText;
    }

    void endBlock()
    {
        m_pendingSpace = false;
        if (m_current.isEmpty())
            return;
        // A <br> that ends a block adds no line of its own.
        if (m_current.size() > 1 && m_current.endsWith(QLatin1Char('\n')))
            m_current.chop(1);
        m_lines.append(m_current);
        m_current.clear();
        ++m_length;
    }

    const ReadBudget &m_budget;
    ReadBudget::Stop m_stop = ReadBudget::Stop::none;
    QStringList m_lines;
    QString m_current;
    qsizetype m_length = 0;
    bool m_pendingSpace = false;
    int m_preformatted = 0;
    bool m_atPreStart = false;
    // The number of lines when each open table cell began.
    std::vector<qsizetype> m_cells;
};

// Why the parser halted: a limit the user can be told about, or none for
// a page that is simply unreadable. Out of memory throws.
ReadBudget::Stop haltReason(const xmlError *error)
{
    if (!error)
        return ReadBudget::Stop::none;
    const std::string_view message = error->message ? std::string_view(error->message) : std::string_view();
    // libxml2 reports a text node past its limit as a memory error.
    if (message.find("huge text node") != std::string_view::npos)
        return ReadBudget::Stop::tooMuchText;
    if (error->code == XML_ERR_NO_MEMORY)
        throw std::bad_alloc();
    if (error->code == XML_ERR_INTERNAL_ERROR && message.find("depth") != std::string_view::npos)
        return ReadBudget::Stop::tooDeeplyNested;
    return ReadBudget::Stop::none;
}

} // namespace

QByteArray HtmlTextReader::metaCharset(const QByteArray &html)
{
    static const QRegularExpression meta(
        QStringLiteral("<meta[^>]*?charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9._:\\-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString head = QString::fromLatin1(html.left(kPrescanBytes));
    const QRegularExpressionMatch match = meta.match(head);
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

QString HtmlTextReader::decode(const QByteArray &html, const QByteArray &declaredCharset)
{
    // A byte-order mark decides first, over any header or meta, as browsers
    // do: UTF-8, then the UTF-16 pair.
    if (html.startsWith("\xEF\xBB\xBF"))
        return decodeUtf8Lenient(html.mid(3));
    if (html.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(html.mid(2));
    if (html.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(html.mid(2));
    if (!declaredCharset.trimmed().isEmpty()) {
        if (const auto text = TextCodecs::decode(html, declaredCharset))
            return *text;
        return decodeUtf8Lenient(html);
    }
    const QByteArray named = metaCharset(html);
    if (!named.isEmpty()) {
        // A page saved as UTF-8 cannot really be UTF-16 whatever its meta says.
        const QByteArray lower = named.toLower();
        if (!lower.startsWith("utf-16")) {
            if (const auto text = TextCodecs::decode(html, named))
                return *text;
        }
    }
    return decodeUtf8Lenient(html);
}

QString HtmlTextReader::read(const QByteArray &html, const QByteArray &declaredCharset)
{
    return readBounded(html, declaredCharset, ReadBudget()).text.value_or(QString());
}

HtmlTextReader::Result HtmlTextReader::readBounded(const QByteArray &html, const QByteArray &declaredCharset,
                                                   const ReadBudget &budget)
{
    Result result;
    const QByteArray utf8 = decode(html, declaredCharset).toUtf8();
    if (utf8.size() > std::numeric_limits<int>::max())
        return result;
    // The parser compares each attribute with every earlier one of its element.
    if (!MarkupAttributeLimit::isWithinLimit(utf8, MarkupAttributeLimit::Syntax::html)) {
        result.stop = ReadBudget::Stop::tooManyAttributes;
        return result;
    }
    ensureLibxmlInitialised();
    const std::unique_ptr<htmlParserCtxt, decltype(&htmlFreeParserCtxt)> parser(htmlNewParserCtxt(),
                                                                                &htmlFreeParserCtxt);
    if (!parser)
        throw std::bad_alloc();
    // The parser hands the content of <script> and <style> over as CDATA
    // blocks, and only those: it is never shown, so it is dropped here
    // rather than stored (an inline script of megabytes would otherwise
    // pass the parser's limit on one text node).
    parser->sax->cdataBlock = [](void *, const xmlChar *, int) {};
    // No network, no error output, and the parser's own limits (no
    // XML_PARSE_HUGE): its nesting limit holds whatever the page does.
    const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER;
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        htmlCtxtReadMemory(parser.get(), utf8.constData(), int(utf8.size()), nullptr, "UTF-8", options), &xmlFreeDoc);
    // At a limit, or out of memory, the parser halts (it turns its callbacks
    // off), whatever level it gives the error, and keeps what it had: the
    // rest of the page would be lost without a word, so the page is not read
    // at all.
    const xmlError *error = xmlCtxtGetLastError(parser.get());
    if (parser->disableSAX != 0 || (error && error->level == XML_ERR_FATAL)) {
        result.stop = haltReason(error);
        return result;
    }
    if (!document)
        return result;
    if (budget.shouldStop()) {
        result.stop = budget.stopReason();
        return result;
    }
    PageTextWriter writer(budget);
    writer.walk(xmlDocGetRootElement(document.get()));
    result.stop = writer.stop();
    result.text = writer.text();
    return result;
}

bool HtmlTextReader::looksLikeHtml(const QByteArray &bytes)
{
    // Only a page that begins like one: text that merely mentions <head> or
    // <header> somewhere is still text. Leading blanks, comments and an XML
    // declaration may come first.
    QByteArray head = bytes.left(1024).toLower();
    // A UTF-16 page is looked at as the characters its byte-order mark says.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        head = QString(utf16.decode(QByteArrayView(bytes).sliced(2, qMin<qsizetype>(bytes.size() - 2, 2048))))
                   .toUtf8()
                   .toLower();
    }
    qsizetype i = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        while (i < head.size() && QByteArrayView(" \t\r\n\f").contains(head.at(i)))
            ++i;
        const QByteArrayView rest = QByteArrayView(head).sliced(i);
        qsizetype end = -1;
        if (rest.startsWith("<!--"))
            end = head.indexOf("-->", i + 4) + 3;
        else if (rest.startsWith("<?"))
            end = head.indexOf("?>", i + 2) + 2;
        else
            break;
        if (end < 3)
            return false;
        i = end;
    }
    for (const char *tag : {"<!doctype html", "<html", "<head", "<body"}) {
        const QByteArrayView rest = QByteArrayView(head).sliced(i);
        const qsizetype length = qsizetype(qstrlen(tag));
        if (rest.startsWith(tag) && rest.size() > length
            && QByteArrayView(" \t\r\n\f>/").contains(rest.at(length)))
            return true;
    }
    return false;
}
