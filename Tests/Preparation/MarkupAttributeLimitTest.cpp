#include "MarkupAttributeLimit.h"
#include "TestDocuments.h"

#include <gtest/gtest.h>

#include <QStringEncoder>
#include <QXmlStreamReader>

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <random>

namespace {

// The most attributes libxml2's HTML parser reads in one start tag, as its
// SAX interface hands them over.
int htmlParserMost(const QByteArray &html)
{
    htmlSAXHandler sax{};
    sax.startElement = [](void *context, const xmlChar *, const xmlChar **attributes) {
        auto *parser = static_cast<htmlParserCtxtPtr>(context);
        int count = 0;
        for (const xmlChar **at = attributes; at && *at; at += 2)
            ++count;
        int &most = *static_cast<int *>(parser->_private);
        most = std::max(most, count);
    };
    htmlParserCtxtPtr parser = htmlCreateMemoryParserCtxt(html.constData(), int(html.size()));
    int most = 0;
    *parser->sax = sax;
    parser->userData = parser;
    parser->_private = &most;
    htmlCtxtUseOptions(parser, HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER);
    htmlParseDocument(parser);
    if (parser->myDoc)
        xmlFreeDoc(parser->myDoc);
    htmlFreeParserCtxt(parser);
    return most;
}

// The most attributes (namespace declarations included) QXmlStreamReader
// reads in one start tag.
template<typename Input>
int xmlParserMost(const Input &xml, bool namespaces)
{
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(namespaces);
    int most = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            most = std::max(most, int(reader.attributes().size() + reader.namespaceDeclarations().size()));
    }
    return most;
}

// Markup of start tags with attributes, quoted and bare values, comments,
// scripts and text, then bent at random places with the characters that
// decide where a tag ends. XML is mostly well formed (the reader stops at
// its first fault), HTML anything.
class MarkupGenerator
{
public:
    MarkupGenerator(unsigned seed, bool html)
        : m_random(seed)
        , m_html(html)
    {
    }

    QByteArray document()
    {
        QByteArray out = m_html ? QByteArray() : QByteArray("<r xmlns:n=\"urn:n\">");
        const int parts = pick(12) + 1;
        for (int i = 0; i < parts; ++i) {
            switch (pick(6)) {
            case 0:
                out += m_html ? "text " + word() + " a<b c>d " : "text " + word();
                break;
            case 1:
                out += "<!-- " + startTag(name()) + " -->";
                break;
            case 2:
                out += m_html ? "<script>x = \"<p a b>\"; if (a<b) y = 'c d';</script>" : "<![CDATA[<p a='' b=''>]]>";
                break;
            default: {
                const QByteArray element = name();
                const QByteArray tag = startTag(element);
                out += tag.endsWith("/>") ? tag : tag + word() + "</" + element + ">";
                break;
            }
            }
        }
        if (!m_html)
            out += "</r>";
        return mutate(out);
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    QByteArray name()
    {
        static const char *htmlNames[] = {"p", "a", "div", "b1", "c-d", "_e", ":f", ".g", "w:t", "x"};
        static const char *xmlNames[] = {"p", "a", "div", "b1", "c-d", "_e", "n:t", "x", "é", "n:p"};
        if (pick(30) == 0)
            return QByteArray(100 + pick(120), 'n') + "z"; // past libxml2's name cut
        return (m_html ? htmlNames : xmlNames)[pick(10)];
    }

    QByteArray word()
    {
        static const char *htmlWords[] = {"x", "two words", "a=b", ">", "<", "'", "\"", "é", "&amp;", "1-2"};
        static const char *xmlWords[] = {"x", "two words", "a=b", ">", "&lt;", "&apos;", "&quot;", "é", "&amp;", "1-2"};
        return (m_html ? htmlWords : xmlWords)[pick(10)];
    }

    QByteArray blank()
    {
        static const char *blanks[] = {" ", "  ", "\n", "\t", "\r\n", "", "\f"};
        return blanks[m_html ? pick(7) : pick(5)];
    }

    QByteArray startTag(const QByteArray &element)
    {
        QByteArray tag = "<" + element;
        const int count = pick(8);
        for (int i = 0; i < count; ++i) {
            tag += (m_html ? blank() : " " + blank()) + name() + QByteArray::number(i);
            switch (pick(5)) {
            case 0:
                tag += m_html ? "" : "=\"\"";
                break;
            case 1:
                tag += blank() + "=" + blank() + "\"" + word() + "\"";
                break;
            case 2:
                tag += "='" + word() + "'";
                break;
            case 3:
                tag += m_html ? "=" + word() : "=\"v\"";
                break;
            default:
                tag += "=\"\"";
                break;
            }
        }
        static const char *ends[] = {">", "/>", " >", "", " / >"};
        return tag + blank() + ends[m_html ? pick(5) : pick(3)];
    }

    QByteArray mutate(QByteArray text)
    {
        static const char *bends[] = {"<", ">", "\"", "'", "=", "/", " ", "<p ", "a", "1", "-", "\0", "<!--", "-->", "\f"};
        const int count = m_html ? pick(6) : pick(4) - 1;
        for (int i = 0; i < count && !text.isEmpty(); ++i) {
            const qsizetype at = pick(int(text.size()));
            const char *bend = bends[pick(15)];
            if (pick(3) == 0)
                text.remove(at, 1);
            else
                text.insert(at, QByteArray(bend, std::max<qsizetype>(1, qstrlen(bend))));
        }
        return text;
    }

    std::mt19937 m_random;
    const bool m_html;
};

} // namespace

// Plain cases, and the tokenisation that decides what counts as an
// attribute: where the parser ends a tag, what it skips, where it cuts a name.
TEST(MarkupAttributeLimitTest, CountsAttributesAsTheParsersRead)
{
    using Syntax = MarkupAttributeLimit::Syntax;
    struct Case
    {
        const char *name;
        Syntax syntax;
        QByteArray markup;
        int attributes;
    };
    const QList<Case> cases = {
        {"html plain", Syntax::html, "<p a b=1 c='x' d=\"y\">text</p>", 4},
        {"html no blank after a quoted value", Syntax::html, "<p a=\"x\"b=\"y\"c>", 3},
        {"html quoted '>'", Syntax::html, "<p a=\">\" b c>", 3},
        {"html junk after the name", Syntax::html, "<p=\"x y z\">", 2},
        {"html junk to the next blank", Syntax::html, "<p 1a b -c d\fe f>", 3},
        {"html name cut at 100 characters", Syntax::html, "<p " + QByteArray(250, 'a') + " b>", 4},
        {"html slash", Syntax::html, "<p a / b/>", 2},
        {"html inside a comment still counts", Syntax::html, "<!-- <p a b c> -->", 3},
        {"xml plain", Syntax::xml, "<r xmlns:w=\"u\"><w:p w:a=\"1\" b = '2'/></r>", 2},
        {"xml quoted '>'", Syntax::xml, "<p a=\">\" b=\"\" c=\"\">", 3},
        {"xml end tags and declarations do not count", Syntax::xml, "<?xml version=\"1.0\"?><!DOCTYPE r><r></r>", 0},
    };
    for (const Case &c : cases) {
        EXPECT_LT(MarkupAttributeLimit::firstCrowdedTag(c.markup, c.syntax, c.attributes), 0) << c.name;
        if (c.attributes > 0) {
            EXPECT_GE(MarkupAttributeLimit::firstCrowdedTag(c.markup, c.syntax, c.attributes - 1), 0) << c.name;
        }
    }

    // The offset is the crowded tag's '<'.
    const QByteArray feed = "<rss><item a=\"\"/><item" + TestDocuments::attributes(3).toUtf8() + "/></rss>";
    EXPECT_EQ(MarkupAttributeLimit::firstCrowdedTag(feed, Syntax::xml, 2), feed.indexOf("<item a0"));
}

// Generated markup, bent at random: wherever a parser reads n attributes in
// one tag, the scan finds a tag of more than n - 1. (It may count more: it
// also reads tags inside comments and scripts.)
TEST(MarkupAttributeLimitTest, NeverCountsFewerThanTheParsers)
{
    using Syntax = MarkupAttributeLimit::Syntax;
    MarkupGenerator pages(20240613, true);
    MarkupGenerator documents(20240614, false);
    int htmlChecked = 0;
    int xmlChecked = 0;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray html = pages.document();
        const int most = htmlParserMost(html);
        if (most > 0) {
            ++htmlChecked;
            ASSERT_GE(MarkupAttributeLimit::firstCrowdedTag(html, Syntax::html, most - 1), 0)
                << "libxml2 read " << most << " attributes in one tag of: " << html.toStdString();
        }
    }
    for (int i = 0; i < 3000; ++i) {
        const QByteArray xml = documents.document();
        // As bytes, and as UTF-16 with and without a byte-order mark, the
        // parser reading the declared or detected encoding.
        const QString text = QString::fromUtf8(xml);
        const QList<QByteArray> forms = {
            xml,
            QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom).encode(text),
            QStringEncoder(QStringConverter::Utf16BE).encode(text),
        };
        for (const QByteArray &form : forms) {
            for (const bool namespaces : {true, false}) {
                const int most = xmlParserMost(form, namespaces);
                if (most == 0)
                    continue;
                ++xmlChecked;
                ASSERT_GE(MarkupAttributeLimit::firstCrowdedTag(form, Syntax::xml, most - 1), 0)
                    << "QXmlStreamReader read " << most << " attributes in one tag of: " << form.toPercentEncoding(" <>=/\"':").toStdString();
            }
        }
    }
    // Enough of them parse to mean something.
    EXPECT_GT(htmlChecked, 1000);
    EXPECT_GT(xmlChecked, 3000);
}

// Real pages and documents stay far below the limit: a dense page of
// forms, SVG and data attributes, and Word's own root element.
TEST(MarkupAttributeLimitTest, RealMarkupIsWellWithinTheLimit)
{
    using Syntax = MarkupAttributeLimit::Syntax;
    QByteArray page = "<!doctype html><html lang=en><head><meta charset=utf-8><script>for (i=0;i<n;i++) { a = b; }"
                      "</script></head><body>";
    for (int i = 0; i < 2000; ++i)
        page += "<input type=text name=f" + QByteArray::number(i) + " id=f class=\"a b c\" data-x=1 data-y='2' "
                "aria-label=\"Field\" required disabled autocomplete=off><svg viewBox=\"0 0 10 10\"><path d=\"M0 0L10 "
                "10\" stroke=red fill=none stroke-width=2/></svg>";
    page += "</body></html>";
    EXPECT_LT(MarkupAttributeLimit::firstCrowdedTag(page, Syntax::html), 0);

    QByteArray root = "<w:document";
    for (int i = 0; i < 40; ++i)
        root += " xmlns:n" + QByteArray::number(i) + "=\"http://schemas.example/" + QByteArray::number(i) + "\"";
    root += " mc:Ignorable=\"w14 w15\"><w:body><w:p w:rsidR=\"1\" w:rsidRDefault=\"2\" w:rsidP=\"3\"/></w:body></w:document>";
    EXPECT_LT(MarkupAttributeLimit::firstCrowdedTag(root, Syntax::xml), 0);
}
