#include "HtmlTextReader.h"

#include "HtmlStyleRules.h"
#include "MarkupAttributeLimit.h"
#include "TextCodecs.h"
#include "TextFileDecoder.h"
#include "TextTrim.h"
#include "Utf8Text.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Browsers look for the charset within the first kilobytes only.
constexpr qsizetype kPrescanBytes = 4096;
// The budget is asked once per this many parser events.
constexpr int kEventsPerCheck = 1024;
// What reading a page costs the parser, in steps of its search through the
// elements left open (it looks through all of them for each end tag and each
// <body> tag): a page that leaves thousands of elements open and then has
// thousands of end tags costs their product. In the reader process,
// Prep/HtmlStackSearches reads 0.88e9 steps (22,000 open elements by 40,000
// end tags) in 2.0 to 2.4 s, and 1.2e9 steps in 3.8 to 4.2 s on the loaded
// development VM (1.8 to 3.4 ns a step): 0.9e9 steps is where it reaches the
// goal of 3 s.
constexpr qint64 kMaxParserSteps = 900'000'000;
// Each tag costs the parser as many steps at most: an end tag of nothing
// open is an error that it formats and keeps, 0.5 to 0.8 us (with <html> and
// <body> open: those two levels are in the figure). Prep/HostilePageInReader/10
// reads the most a page may have, 3.8 million, in 2.8 s. A page may nest as
// deep as the steps its tags leave allow; one with few end tags as deep as it
// likes (the stack costs a few bytes an element).
constexpr qint64 kStepsPerTag = 235;
constexpr qint64 kLevelsInStepsPerTag = 2;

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

// The tags of the markup (anything the parser may take for one: a '<'
// before a letter, '/', '!' or '?'), and how many of them make the parser
// look through its stack of open elements: end tags and <body> tags.
// Counted on the markup as given, so a "</" inside a script counts too:
// never fewer than the parser makes.
struct TagCount
{
    qint64 tags = 0;
    qint64 stackSearches = 0;
};

TagCount tagsIn(QByteArrayView utf8)
{
    TagCount count;
    const char *data = utf8.data();
    const qsizetype size = utf8.size();
    for (qsizetype i = 0; i + 1 < size; ++i) {
        if (data[i] != '<')
            continue;
        const char next = data[i + 1];
        if (next == '/') {
            ++count.tags;
            ++count.stackSearches;
        } else if (next == '!' || next == '?' || ((next | 0x20) >= 'a' && (next | 0x20) <= 'z')) {
            ++count.tags;
            if (i + 4 < size && (next | 0x20) == 'b' && (data[i + 2] | 0x20) == 'o' && (data[i + 3] | 0x20) == 'd'
                && (data[i + 4] | 0x20) == 'y')
                ++count.stackSearches;
        }
    }
    return count;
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
    // Its content is a style sheet.
    styleSheetRole = 64,
    // The page's navigation: never its content.
    navigationRole = 128,
    // The page's banner or footer, unless it belongs to a section of the page.
    pageHeaderRole = 256,
    // Content beside the main content, unless it sits inside it.
    asideRole = 512,
    // A section of the page: the headers and footers inside belong to it.
    sectioningRole = 1024,
    // The page's main content, or an article.
    mainRole = 2048,
    // Shown only while open.
    dialogRole = 4096,
};

unsigned roleOf(const xmlChar *name)
{
    static const std::unordered_map<std::string_view, unsigned> roles = [] {
        std::unordered_map<std::string_view, unsigned> map;
        // What a browser that runs scripts never shows, <noscript> included.
        for (const char *name : {"script", "head", "title", "template", "noscript"})
            map.emplace(name, hiddenRole);
        map.emplace("style", hiddenRole | styleSheetRole);
        // Options are shown one under another (a list box, an open menu).
        for (const char *name :
             {"address", "article", "aside", "blockquote", "body", "caption", "center", "dd", "details", "dialog", "dir",
              "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5",
              "h6", "header", "hgroup", "html", "legend", "li", "main", "menu", "nav", "ol", "optgroup", "option",
              "p", "section", "select", "summary", "table", "tbody", "tfoot", "thead", "tr", "ul"})
            map.emplace(name, blockRole);
        for (const char *name : {"pre", "listing", "plaintext", "xmp"})
            map.emplace(name, blockRole | preformattedRole);
        map.emplace("textarea", preformattedRole);
        map.emplace("td", blockRole | cellRole);
        map.emplace("th", blockRole | cellRole);
        map.emplace("br", lineBreakRole);
        map.emplace("hr", ruleRole);
        map["nav"] |= navigationRole | sectioningRole;
        map["header"] |= pageHeaderRole;
        map["footer"] |= pageHeaderRole;
        map["aside"] |= asideRole | sectioningRole;
        map["section"] |= sectioningRole;
        map["article"] |= sectioningRole | mainRole;
        map["main"] |= sectioningRole | mainRole;
        map["dialog"] |= dialogRole;
        return map;
    }();
    if (!name)
        return inlineRole;
    const auto found = roles.find(std::string_view(reinterpret_cast<const char *>(name)));
    return found == roles.end() ? inlineRole : found->second;
}

// What an ARIA `role` attribute makes of an element, as its first known
// token says.
unsigned ariaRoleOf(QByteArrayView value)
{
    qsizetype i = 0;
    while (i < value.size()) {
        while (i < value.size() && QByteArrayView(" \t\n\r\f").contains(value.at(i)))
            ++i;
        qsizetype end = i;
        while (end < value.size() && !QByteArrayView(" \t\n\r\f").contains(value.at(end)))
            ++end;
        const QByteArray token = value.sliced(i, end - i).toByteArray().toLower();
        i = end;
        if (token == "navigation" || token == "menubar" || token == "search")
            return navigationRole;
        if (token == "banner" || token == "contentinfo")
            return pageHeaderRole;
        if (token == "complementary")
            return asideRole;
        if (token == "main" || token == "article")
            return mainRole | sectioningRole;
        if (token == "region")
            return sectioningRole;
        if (token == "dialog" || token == "alertdialog")
            return 0;
        if (!token.isEmpty())
            return 0;
    }
    return 0;
}

bool isCollapsible(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

QByteArrayView view(const xmlChar *text)
{
    return text ? QByteArrayView(reinterpret_cast<const char *>(text)) : QByteArrayView();
}

using WhiteSpace = HtmlStyleRules::WhiteSpace;

// Writes a page's text as lines, from the parser's events as they come (no
// tree is built): each block is a line (an empty one only where a table
// cell, a rule or a <br> gives it), white space collapses except where
// <pre> or the page's CSS keeps it, and no object replacement marks get
// through. Stops the parser at the first limit passed.
class PageTextWriter
{
public:
    // What of the page is read besides what a browser shows of its content:
    // its chrome (navigation, banner, footer and side content where the page
    // marks them), what it hides (scripts, styles and the head never).
    struct Reach
    {
        bool chrome = false;
        bool hidden = false;
    };

    PageTextWriter(const ReadBudget &budget, qsizetype maxDepth, Reach reach)
        : m_budget(budget)
        , m_maxDepth(maxDepth)
        , m_reach(reach)
    {
    }

    static htmlSAXHandler handler()
    {
        htmlSAXHandler sax{};
        sax.startElement = [](void *self, const xmlChar *name, const xmlChar **attributes) {
            static_cast<PageTextWriter *>(self)->startElement(name, attributes);
        };
        sax.endElement = [](void *self, const xmlChar *) { static_cast<PageTextWriter *>(self)->endElement(); };
        sax.characters = [](void *self, const xmlChar *text, int length) {
            static_cast<PageTextWriter *>(self)->characters(text, length);
        };
        // Blanks the parser finds ignorable still separate words.
        sax.ignorableWhitespace = sax.characters;
        // The content of <script> and <style>: a style sheet is read, a
        // script is dropped as it comes, never stored.
        sax.cdataBlock = [](void *self, const xmlChar *text, int length) {
            static_cast<PageTextWriter *>(self)->rawText(text, length);
        };
        sax.initialized = 1;
        return sax;
    }

    void setParser(htmlParserCtxtPtr parser) { m_parser = parser; }
    ReadBudget::Stop stop() const { return m_stop; }
    // Characters other than blanks left out as hidden by the page, and as its chrome.
    qsizetype leftOutHidden() const { return m_leftOutHidden; }
    qsizetype leftOutChrome() const { return m_leftOutChrome; }

    QString text()
    {
        endBlock();
        return m_lines.join(QLatin1Char('\n'));
    }

private:
    struct OpenElement
    {
        unsigned role = inlineRole;
        WhiteSpace whiteSpace = WhiteSpace::collapse;
        // Left out with what it holds: hidden by the page, or its chrome.
        bool leftOut = false;
    };

    void halt(ReadBudget::Stop stop)
    {
        if (m_stop != ReadBudget::Stop::none)
            return;
        m_stop = stop;
        xmlStopParser(m_parser);
    }

    // Asks the budget now and then.
    bool proceeding()
    {
        if (++m_sinceCheck >= kEventsPerCheck) {
            m_sinceCheck = 0;
            const ReadBudget::Stop stop = m_budget.stopReason();
            if (stop != ReadBudget::Stop::none)
                halt(stop);
        }
        return m_stop == ReadBudget::Stop::none;
    }

    WhiteSpace currentWhiteSpace() const
    {
        return m_open.empty() ? WhiteSpace::collapse : m_open.back().whiteSpace;
    }

    void startElement(const xmlChar *name, const xmlChar **attributes)
    {
        if (!proceeding())
            return;
        if (qsizetype(m_open.size()) >= m_maxDepth) {
            halt(ReadBudget::Stop::tooDeeplyNested);
            return;
        }
        OpenElement element;
        element.role = roleOf(name);
        element.whiteSpace = (element.role & preformattedRole) ? WhiteSpace::keepAll : currentWhiteSpace();
        if (m_hidden == 0 && !(element.role & hiddenRole)) {
            QByteArrayView classes;
            QByteArrayView id;
            QByteArrayView style;
            QByteArrayView ariaRole;
            bool hiddenAttribute = false;
            bool open = false;
            for (const xmlChar **attribute = attributes; attribute && attribute[0]; attribute += 2) {
                const QByteArrayView attributeName = view(attribute[0]);
                if (attributeName == "class")
                    classes = view(attribute[1]);
                else if (attributeName == "id")
                    id = view(attribute[1]);
                else if (attributeName == "style")
                    style = view(attribute[1]);
                else if (attributeName == "role")
                    ariaRole = view(attribute[1]);
                else if (attributeName == "hidden")
                    hiddenAttribute = true;
                else if (attributeName == "open")
                    open = true;
            }
            HtmlStyleRules::Style css;
            if (!m_rules.isEmpty() || !style.isEmpty()) {
                css = m_rules.styleOf(view(name), classes, id, style);
                if (css.whiteSpace != WhiteSpace::unset)
                    element.whiteSpace = css.whiteSpace;
                if (css.block)
                    element.role |= blockRole;
            }
            // The `hidden` attribute and a closed dialog hide as the
            // browser's own style sheet does: a display the page sets wins.
            // A page that hides its whole body until a script shows it is
            // still read.
            const QByteArrayView elementName = view(name);
            const bool hidden = elementName != "html" && elementName != "body"
                && (css.displaySet ? css.hidden : (hiddenAttribute || ((element.role & dialogRole) && !open)));
            const unsigned aria = ariaRoleOf(ariaRole);
            element.role |= aria & (sectioningRole | mainRole);
            const bool chrome = (element.role & navigationRole) || (aria & (navigationRole | pageHeaderRole))
                || ((element.role & pageHeaderRole) && m_sections == 0) || (((element.role | aria) & asideRole) && m_mains == 0);
            element.leftOut = (hidden && !m_reach.hidden) || (chrome && !m_reach.chrome);
            if (element.leftOut && m_leftOutDepth == 0)
                m_leftOutAsHidden = hidden && !m_reach.hidden;
        }
        m_open.push_back(element);
        if (element.role & sectioningRole)
            ++m_sections;
        if (element.role & mainRole)
            ++m_mains;
        if (element.role & styleSheetRole)
            m_styleSheet.clear();
        if (m_leftOutDepth > 0 || element.leftOut)
            ++m_leftOutDepth;
        if (m_hidden > 0 || (element.role & hiddenRole)) {
            ++m_hidden;
            return;
        }
        if (m_leftOutDepth > 0)
            return;
        if (element.role & lineBreakRole) {
            m_pendingSpace = false;
            append(u'\n');
            return;
        }
        if (element.role & ruleRole) {
            endBlock();
            m_lines.append(QString());
            return;
        }
        if (element.role & blockRole)
            endBlock();
        if (element.role & cellRole)
            m_cells.push_back(m_lines.size());
        // The line break right after <pre> is markup, not text.
        m_atPreStart = (element.role & preformattedRole) != 0;
    }

    void endElement()
    {
        if (m_open.empty() || m_stop != ReadBudget::Stop::none)
            return;
        const OpenElement element = m_open.back();
        m_open.pop_back();
        if (element.role & sectioningRole)
            --m_sections;
        if (element.role & mainRole)
            --m_mains;
        if (element.role & styleSheetRole) {
            m_rules.addStyleSheet(m_styleSheet);
            m_styleSheet.clear();
        }
        const bool leftOut = m_leftOutDepth > 0;
        if (leftOut)
            --m_leftOutDepth;
        if (m_hidden > 0) {
            --m_hidden;
            return;
        }
        if (leftOut)
            return;
        if (element.role & blockRole)
            endBlock();
        if ((element.role & cellRole) && !m_cells.empty()) {
            // An empty cell keeps its line, so rows keep their shape.
            if (m_lines.size() == m_cells.back())
                m_lines.append(QString());
            m_cells.pop_back();
        }
    }

    void rawText(const xmlChar *text, int length)
    {
        if (!proceeding())
            return;
        if (!m_open.empty() && (m_open.back().role & styleSheetRole))
            m_styleSheet.append(reinterpret_cast<const char *>(text), length);
    }

    void characters(const xmlChar *content, int length)
    {
        if (!proceeding() || m_hidden > 0 || length <= 0)
            return;
        if (m_leftOutDepth > 0) {
            qsizetype &count = m_leftOutAsHidden ? m_leftOutHidden : m_leftOutChrome;
            for (int i = 0; i < length; ++i)
                count += !isCollapsible(char16_t(content[i]));
            return;
        }
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(content), length);
        const WhiteSpace whiteSpace = currentWhiteSpace();
        qsizetype i = 0;
        if (m_atPreStart) {
            if (text.startsWith(QLatin1String("\r\n")))
                i = 2;
            else if (text.startsWith(QLatin1Char('\n')) || text.startsWith(QLatin1Char('\r')))
                i = 1;
        }
        m_atPreStart = false;
        for (; i < text.size() && m_stop == ReadBudget::Stop::none; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c == QChar::ObjectReplacementCharacter)
                continue;
            const bool lineEnd = c == u'\n' || c == u'\r';
            if (lineEnd && i + 1 < text.size() && c == u'\r' && text.at(i + 1) == QLatin1Char('\n'))
                continue; // the line feed of a CR LF pair ends the line
            if (whiteSpace == WhiteSpace::keepAll) {
                append(lineEnd ? u'\n' : (c == QChar::Nbsp ? u' ' : c));
                continue;
            }
            if (lineEnd && whiteSpace == WhiteSpace::keepLineEnds) {
                // Kept as a line break, with the blanks around it; none at
                // the start of a block.
                m_pendingSpace = false;
                if (!m_current.isEmpty())
                    append(u'\n');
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
            halt(ReadBudget::Stop::tooMuchText);
    }

    void endBlock()
    {
        m_pendingSpace = false;
        m_atPreStart = false;
        if (m_current.isEmpty())
            return;
        // Line breaks that end a block add no lines of their own.
        while (m_current.size() > 1 && m_current.endsWith(QLatin1Char('\n')))
            m_current.chop(1);
        m_lines.append(m_current);
        m_current.clear();
        ++m_length;
    }

    const ReadBudget &m_budget;
    const qsizetype m_maxDepth;
    const Reach m_reach;
    htmlParserCtxtPtr m_parser = nullptr;
    // Open elements left out (the element itself included), why the
    // outermost was, and what they held.
    int m_leftOutDepth = 0;
    bool m_leftOutAsHidden = false;
    qsizetype m_leftOutHidden = 0;
    qsizetype m_leftOutChrome = 0;
    // Open sections of the page (article, section, nav, aside, main) and open main contents.
    int m_sections = 0;
    int m_mains = 0;
    ReadBudget::Stop m_stop = ReadBudget::Stop::none;
    int m_sinceCheck = 0;
    std::vector<OpenElement> m_open;
    // Open elements whose content is not shown (the element itself included).
    int m_hidden = 0;
    HtmlStyleRules m_rules;
    QByteArray m_styleSheet;
    QStringList m_lines;
    QString m_current;
    qsizetype m_length = 0;
    bool m_pendingSpace = false;
    bool m_atPreStart = false;
    // The number of lines when each open table cell began.
    std::vector<qsizetype> m_cells;
};

// Why the parser halted on its own: out of memory throws; anything else is
// a page that is simply unreadable.
ReadBudget::Stop haltReason(const xmlError *error)
{
    if (error && error->code == XML_ERR_NO_MEMORY)
        throw std::bad_alloc();
    return ReadBudget::Stop::none;
}

} // namespace

static_assert(HtmlTextReader::maxTags == kMaxParserSteps / kStepsPerTag);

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
    // UTF-16 saved without its mark shows in its zero bytes, which no page
    // in any other encoding has, whatever its header or meta says.
    if (const auto order = TextFileDecoder::utf16Order(html))
        return QStringDecoder(*order).decode(html);
    if (!declaredCharset.trimmed().isEmpty()) {
        if (const auto text = TextCodecs::decode(html, declaredCharset))
            return *text;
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
    // Nothing usable declared: what is UTF-8 is read as UTF-8, anything else
    // as Windows-1252, the encoding browsers fall back to for such pages.
    if (Utf8Text::validPrefixLength(html) == html.size())
        return decodeUtf8Lenient(html);
    return *TextCodecs::decode(html, "windows-1252");
}

QString HtmlTextReader::read(const QByteArray &html, const QByteArray &declaredCharset)
{
    return readBounded(html, declaredCharset, ReadBudget()).text.value_or(QString());
}

HtmlTextReader::Result HtmlTextReader::readBounded(const QByteArray &html, const QByteArray &declaredCharset,
                                                   const ReadBudget &budget)
{
    Result result;
    QString decoded = decode(html, declaredCharset);
    // A zero character would end the parser's input there: it is no text.
    decoded.remove(QChar(u'\0'));
    const QByteArray utf8 = decoded.toUtf8();
    decoded.clear();
    if (utf8.size() > std::numeric_limits<int>::max())
        return result;
    // The parser compares each attribute with every earlier one of its element.
    if (!MarkupAttributeLimit::isWithinLimit(utf8, MarkupAttributeLimit::Syntax::html)) {
        result.stop = ReadBudget::Stop::tooManyAttributes;
        return result;
    }
    const TagCount tags = tagsIn(utf8);
    if (tags.tags > maxTags) {
        result.stop = ReadBudget::Stop::tooManyTags;
        return result;
    }
    const qsizetype maxDepth = qsizetype(
        kLevelsInStepsPerTag + (kMaxParserSteps - tags.tags * kStepsPerTag) / std::max<qint64>(tags.stackSearches, 1));
    ensureLibxmlInitialised();
    // What a browser shows without the page's chrome; when that leaves
    // nothing, what the page hides too (a posting that a script shows), then
    // its chrome (a page of nothing else), then both: each read again only
    // when the last one left such text out.
    PageTextWriter::Reach reach;
    for (;;) {
        const std::unique_ptr<htmlParserCtxt, decltype(&htmlFreeParserCtxt)> parser(
            htmlCreateMemoryParserCtxt(utf8.constData(), int(utf8.size())), &htmlFreeParserCtxt);
        if (!parser)
            throw std::bad_alloc();
        PageTextWriter writer(budget, maxDepth, reach);
        writer.setParser(parser.get());
        // The parser's events go to the writer alone: no tree is built.
        *parser->sax = PageTextWriter::handler();
        parser->userData = &writer;
        // No network, no error output, and the parser's own limits (no
        // XML_PARSE_HUGE).
        htmlCtxtUseOptions(parser.get(),
                           HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER);
        // The bytes are UTF-8 whatever a <meta> in them says: decoded above.
        xmlCharEncodingHandlerPtr utf8Handler = xmlFindCharEncodingHandler("UTF-8");
        if (!utf8Handler || xmlSwitchToEncoding(parser.get(), utf8Handler) != 0)
            return result;
        htmlParseDocument(parser.get());
        if (writer.stop() != ReadBudget::Stop::none) {
            result.stop = writer.stop();
            return result;
        }
        // Halted by the parser itself (out of memory, an internal limit): the
        // rest of the page would be lost without a word, so the page is not
        // read at all.
        const xmlError *error = xmlCtxtGetLastError(parser.get());
        if (parser->disableSAX != 0 || (error && error->level == XML_ERR_FATAL)) {
            result.stop = haltReason(error);
            return result;
        }
        if (budget.shouldStop()) {
            result.stop = budget.stopReason();
            return result;
        }
        result.text = writer.text();
        if (!TextTrim::isBlank(*result.text))
            break;
        if (writer.leftOutHidden() > 0 && !reach.hidden)
            reach.hidden = true;
        else if (writer.leftOutChrome() > 0 && !reach.chrome)
            reach = PageTextWriter::Reach{true, false};
        else
            break;
    }
    return result;
}

bool HtmlTextReader::looksLikeHtml(const QByteArray &bytes)
{
    // Only a page that begins like one: text that merely mentions <head> or
    // <header> somewhere is still text. Leading blanks, comments and an XML
    // declaration may come first.
    QByteArray head = bytes.left(1024).toLower();
    // A UTF-16 page is looked at as the characters it holds.
    if (const auto order = TextFileDecoder::utf16Order(bytes)) {
        const qsizetype mark = (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) ? 2 : 0;
        QStringDecoder utf16(*order);
        head = QString(utf16.decode(QByteArrayView(bytes).sliced(mark, qMin<qsizetype>(bytes.size() - mark, 2048))))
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
