#pragma once

#include <QByteArrayView>

// Finds an element with too many attributes before a parser reads it. The
// parsers compare each attribute of an element with every earlier one
// (libxml2's HTML parser, QXmlStreamReader), so one element of 100,000
// attributes costs them tens of seconds; this scan is linear.
//
// The count never falls below the parser's own: every '<' followed by a name
// may open a start tag (also where the parser reads text, a comment or a
// script), and from there the attributes are counted by the parser's rules for
// a start tag (where it ends, quoted values, names cut at 100 characters in
// HTML, junk skipped to the next blank). Possible tags that pass the same
// place in the same state have the same future, so they are followed as one.
class MarkupAttributeLimit
{
public:
    MarkupAttributeLimit() = delete;

    enum class Syntax {
        // libxml2's HTML parser.
        html,
        // QXmlStreamReader.
        xml,
    };

    // Far above any real page or document (a few dozen at most), low enough
    // that the parsers' cost for one element stays in milliseconds.
    static constexpr int maxPerElement = 1000;

    // The offset of the first '<' that may open a tag with more than `limit`
    // attributes; -1 when none does. HTML is scanned as the UTF-8 the parser
    // gets. XML is scanned as its bytes (any encoding that keeps ASCII as it
    // is) and, when they hold a zero byte, also read as UTF-16 and UTF-32 of
    // either byte order; a tag found only so is reported at offset 0.
    static qsizetype firstCrowdedTag(QByteArrayView bytes, Syntax syntax, int limit = maxPerElement);
    static bool isWithinLimit(QByteArrayView bytes, Syntax syntax, int limit = maxPerElement)
    {
        return firstCrowdedTag(bytes, syntax, limit) < 0;
    }
};
