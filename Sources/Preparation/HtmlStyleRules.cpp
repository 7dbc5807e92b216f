#include "HtmlStyleRules.h"

#include <algorithm>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || static_cast<unsigned char>(c) >= 0x80;
}

// The index just past the string whose opening quote is at `at`.
qsizetype afterString(QByteArrayView css, qsizetype at)
{
    const char quote = css.at(at);
    qsizetype i = at + 1;
    while (i < css.size() && css.at(i) != quote) {
        if (css.at(i) == '\\')
            ++i;
        ++i;
    }
    return std::min(i + 1, css.size());
}

QByteArray withoutComments(QByteArrayView css)
{
    QByteArray out;
    out.reserve(css.size());
    qsizetype i = 0;
    while (i < css.size()) {
        const char c = css.at(i);
        if (c == '"' || c == '\'') {
            const qsizetype end = afterString(css, i);
            out.append(css.sliced(i, end - i));
            i = end;
        } else if (c == '/' && i + 1 < css.size() && css.at(i + 1) == '*') {
            const qsizetype end = css.indexOf(QByteArrayView("*/"), i + 2);
            i = end < 0 ? css.size() : end + 2;
            out.append(' ');
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}

// The index of the '}' that closes the block opened at `open`, or the end.
qsizetype closingBrace(QByteArrayView css, qsizetype open)
{
    int depth = 0;
    qsizetype i = open;
    while (i < css.size()) {
        const char c = css.at(i);
        if (c == '"' || c == '\'') {
            i = afterString(css, i);
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            return i;
        ++i;
    }
    return css.size();
}

HtmlStyleRules::WhiteSpace whiteSpaceOf(QByteArrayView value)
{
    using WhiteSpace = HtmlStyleRules::WhiteSpace;
    if (value == "pre-line" || value == "preserve-breaks")
        return WhiteSpace::keepLineEnds;
    if (value == "pre" || value == "pre-wrap" || value == "break-spaces" || value == "preserve")
        return WhiteSpace::keepAll;
    if (value == "normal" || value == "nowrap" || value == "collapse" || value == "initial" || value == "revert")
        return WhiteSpace::collapse;
    // inherit, unset and what is not known here leave the parent's.
    return WhiteSpace::unset;
}

bool isBlockDisplay(QByteArrayView value)
{
    // The outer display type is the first word ("block flex", "list-item").
    qsizetype end = 0;
    while (end < value.size() && !isBlank(value.at(end)))
        ++end;
    const QByteArrayView outer = value.first(end);
    for (const char *block : {"block", "list-item", "flex", "grid", "table", "table-row", "table-cell",
                              "table-caption", "table-row-group", "table-header-group", "table-footer-group",
                              "flow-root"}) {
        if (outer == block)
            return true;
    }
    return false;
}

struct Declarations
{
    HtmlStyleRules::WhiteSpace whiteSpace = HtmlStyleRules::WhiteSpace::unset;
    bool hasDisplay = false;
    bool block = false;
};

// The declarations of one block ("white-space: pre-line; color: red").
Declarations declarationsOf(QByteArrayView block)
{
    Declarations found;
    qsizetype start = 0;
    int parentheses = 0;
    for (qsizetype i = 0; i <= block.size(); ++i) {
        const char c = i < block.size() ? block.at(i) : ';';
        if (c == '"' || c == '\'') {
            i = afterString(block, i) - 1;
            continue;
        }
        if (c == '(')
            ++parentheses;
        else if (c == ')' && parentheses > 0)
            --parentheses;
        if (c != ';' || parentheses > 0)
            continue;
        const QByteArrayView declaration = block.sliced(start, i - start);
        start = i + 1;
        const qsizetype colon = declaration.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = declaration.first(colon).trimmed().toByteArray().toLower();
        QByteArray value = declaration.sliced(colon + 1).toByteArray().toLower();
        const qsizetype important = value.indexOf('!');
        if (important >= 0)
            value.truncate(important);
        value = value.trimmed();
        if (name == "white-space" || name == "white-space-collapse") {
            const HtmlStyleRules::WhiteSpace whiteSpace = whiteSpaceOf(value);
            if (whiteSpace != HtmlStyleRules::WhiteSpace::unset)
                found.whiteSpace = whiteSpace;
        } else if (name == "display") {
            found.hasDisplay = true;
            found.block = isBlockDisplay(value);
        }
    }
    return found;
}

} // namespace

void HtmlStyleRules::addStyleSheet(QByteArrayView input)
{
    const QByteArray css = withoutComments(input);
    const qsizetype n = css.size();
    qsizetype preludeStart = 0;
    qsizetype i = 0;
    while (i < n) {
        const char c = css.at(i);
        if (c == '"' || c == '\'') {
            i = afterString(css, i);
            continue;
        }
        if (c == ';' || c == '}') {
            // The end of an at-rule statement (@import), or of a group's block.
            preludeStart = ++i;
            continue;
        }
        if (c != '{') {
            ++i;
            continue;
        }
        const QByteArrayView prelude = QByteArrayView(css).sliced(preludeStart, i - preludeStart).trimmed();
        if (prelude.startsWith('@')) {
            qsizetype end = 1;
            while (end < prelude.size() && isNameChar(prelude.at(end)))
                ++end;
            const QByteArray name = prelude.sliced(1, end - 1).toByteArray().toLower();
            // Groups hold rules of their own; every other at-rule (fonts,
            // key frames, pages) says nothing about line breaks.
            if (name == "media" || name == "supports" || name == "layer" || name == "container"
                || name == "document") {
                preludeStart = ++i;
                continue;
            }
            i = closingBrace(css, i) + 1;
            preludeStart = i;
            continue;
        }
        const qsizetype close = closingBrace(css, i);
        const Declarations found = declarationsOf(QByteArrayView(css).sliced(i + 1, close - i - 1));
        if (found.whiteSpace != WhiteSpace::unset || found.hasDisplay) {
            Declared declared;
            declared.whiteSpace = found.whiteSpace;
            declared.whiteSpaceRank = found.whiteSpace != WhiteSpace::unset ? 1 : 0;
            declared.displayRank = found.hasDisplay ? 1 : 0;
            declared.block = found.block;
            addRule(prelude, declared);
        }
        i = close + 1;
        preludeStart = i;
    }
}

void HtmlStyleRules::addRule(QByteArrayView selectors, const Declared &declared)
{
    const std::uint64_t order = ++m_order;
    qsizetype start = 0;
    for (qsizetype comma = 0; comma <= selectors.size(); ++comma) {
        if (comma < selectors.size() && selectors.at(comma) != ',')
            continue;
        const QByteArrayView selector = selectors.sliced(start, comma - start).trimmed();
        start = comma + 1;
        // Pseudo-classes and attribute tests hold only in some states; an
        // escaped or namespaced name is not worth reading.
        if (selector.isEmpty() || selector.contains(':') || selector.contains('[') || selector.contains('(')
            || selector.contains('\\') || selector.contains('|') || selector.contains('&'))
            continue;
        // Specificity over the whole selector: ids, classes, element names.
        std::uint64_t ids = 0;
        std::uint64_t classes = 0;
        std::uint64_t names = 0;
        qsizetype keyStart = 0;
        for (qsizetype i = 0; i < selector.size(); ++i) {
            const char c = selector.at(i);
            if (c == '#')
                ++ids;
            else if (c == '.')
                ++classes;
            else if (isNameChar(c) && (i == 0 || isBlank(selector.at(i - 1)) || selector.at(i - 1) == '>'
                                       || selector.at(i - 1) == '+' || selector.at(i - 1) == '~'))
                ++names;
            if (isBlank(c) || c == '>' || c == '+' || c == '~')
                keyStart = i + 1;
        }
        // The key: the last compound's id, else its last class, else its name.
        const QByteArrayView compound = selector.sliced(keyStart);
        QByteArray key;
        QByteArray lastClass;
        QByteArray name;
        for (qsizetype i = 0; i < compound.size();) {
            const char c = compound.at(i);
            qsizetype end = i + ((c == '#' || c == '.') ? 1 : 0);
            while (end < compound.size() && isNameChar(compound.at(end)))
                ++end;
            if (end == i)
                end = i + 1;
            const QByteArrayView part = compound.sliced(i, end - i);
            if (c == '#' && key.isEmpty())
                key = part.toByteArray();
            else if (c == '.')
                lastClass = part.toByteArray();
            else if (i == 0)
                name = part.toByteArray().toLower();
            i = end;
        }
        if (key.isEmpty())
            key = !lastClass.isEmpty() ? lastClass : (!name.isEmpty() ? name : QByteArray("*"));
        const std::uint64_t specificity =
            (std::min<std::uint64_t>(ids, 255) << 16) | (std::min<std::uint64_t>(classes, 255) << 8)
            | std::min<std::uint64_t>(names, 255);
        const std::uint64_t rank = (specificity << 40) | order;
        Declared &held = m_rules[key];
        if (declared.whiteSpaceRank != 0 && rank > held.whiteSpaceRank) {
            held.whiteSpaceRank = rank;
            held.whiteSpace = declared.whiteSpace;
        }
        if (declared.displayRank != 0 && rank > held.displayRank) {
            held.displayRank = rank;
            held.block = declared.block;
        }
    }
}

void HtmlStyleRules::mergeInto(const QByteArray &key, Declared *into) const
{
    const auto found = m_rules.constFind(key);
    if (found == m_rules.cend())
        return;
    if (found->whiteSpaceRank > into->whiteSpaceRank) {
        into->whiteSpaceRank = found->whiteSpaceRank;
        into->whiteSpace = found->whiteSpace;
    }
    if (found->displayRank > into->displayRank) {
        into->displayRank = found->displayRank;
        into->block = found->block;
    }
}

HtmlStyleRules::Style HtmlStyleRules::styleOf(QByteArrayView element, QByteArrayView classes, QByteArrayView id,
                                              QByteArrayView inlineStyle) const
{
    Declared declared;
    if (!m_rules.isEmpty()) {
        mergeInto(QByteArray("*"), &declared);
        mergeInto(element.toByteArray(), &declared);
        qsizetype i = 0;
        while (i < classes.size()) {
            while (i < classes.size() && isBlank(classes.at(i)))
                ++i;
            qsizetype end = i;
            while (end < classes.size() && !isBlank(classes.at(end)))
                ++end;
            if (end > i)
                mergeInto('.' + classes.sliced(i, end - i).toByteArray(), &declared);
            i = end;
        }
        const QByteArrayView trimmedId = id.trimmed();
        if (!trimmedId.isEmpty())
            mergeInto('#' + trimmedId.toByteArray(), &declared);
    }
    Style style{declared.whiteSpace, declared.displayRank != 0 && declared.block};
    if (!inlineStyle.isEmpty()) {
        // The style attribute over every rule.
        const Declarations own = declarationsOf(inlineStyle);
        if (own.whiteSpace != WhiteSpace::unset)
            style.whiteSpace = own.whiteSpace;
        if (own.hasDisplay)
            style.block = own.block;
    }
    return style;
}
