#include "HtmlStyleRules.h"

#include <algorithm>
#include <optional>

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
    qsizetype copied = 0;
    while (i < css.size()) {
        const char c = css.at(i);
        if (c == '"' || c == '\'') {
            i = afterString(css, i);
        } else if (c == '/' && i + 1 < css.size() && css.at(i + 1) == '*') {
            out.append(css.sliced(copied, i - copied));
            const qsizetype end = css.indexOf(QByteArrayView("*/"), i + 2);
            i = end < 0 ? css.size() : end + 2;
            copied = i;
            out.append(' ');
        } else {
            ++i;
        }
    }
    out.append(css.sliced(copied));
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
    bool none = false;
};

bool equalsIgnoringCase(QByteArrayView text, QByteArrayView lowercase)
{
    if (text.size() != lowercase.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if ((c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c) != lowercase.at(i))
            return false;
    }
    return true;
}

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
        // Only the two properties read here cost a copy.
        const QByteArrayView name = declaration.first(colon).trimmed();
        const bool whiteSpace = equalsIgnoringCase(name, "white-space") || equalsIgnoringCase(name, "white-space-collapse");
        if (!whiteSpace && !equalsIgnoringCase(name, "display"))
            continue;
        QByteArray value = declaration.sliced(colon + 1).toByteArray().toLower();
        const qsizetype important = value.indexOf('!');
        if (important >= 0)
            value.truncate(important);
        value = value.trimmed();
        if (whiteSpace) {
            const HtmlStyleRules::WhiteSpace kept = whiteSpaceOf(value);
            if (kept != HtmlStyleRules::WhiteSpace::unset)
                found.whiteSpace = kept;
        } else {
            found.hasDisplay = true;
            found.block = isBlockDisplay(value);
            found.none = value == "none";
        }
    }
    return found;
}

} // namespace

void HtmlStyleRules::addStyleSheet(QByteArrayView input)
{
    // Kept: the rules' keys are views into it, and element names in it are
    // lowercased in place.
    m_sheets.push_back(withoutComments(input));
    QByteArray &css = m_sheets.back();
    css.detach();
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
            // A media query that does not hold here: its rules do not either.
            if (name == "media" && !mediaApplies(prelude.sliced(end))) {
                i = closingBrace(css, i) + 1;
                preludeStart = i;
                continue;
            }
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
            declared.none = found.none;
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
        QByteArrayView id;
        QByteArrayView lastClass;
        QByteArrayView name;
        for (qsizetype i = 0; i < compound.size();) {
            const char c = compound.at(i);
            qsizetype end = i + ((c == '#' || c == '.') ? 1 : 0);
            while (end < compound.size() && isNameChar(compound.at(end)))
                ++end;
            if (end == i)
                end = i + 1;
            const QByteArrayView part = compound.sliced(i, end - i);
            if (c == '#' && id.isEmpty())
                id = part;
            else if (c == '.')
                lastClass = part;
            else if (i == 0)
                name = part;
            i = end;
        }
        QByteArrayView keyPart = !id.isEmpty() ? id : (!lastClass.isEmpty() ? lastClass : name);
        if (keyPart.isEmpty()) {
            keyPart = "*";
        } else if (keyPart.data() == name.data()) {
            // Element names are compared in lowercase; the name lies in the
            // sheet's own copy, which is ours to change.
            char *at = const_cast<char *>(name.data());
            for (qsizetype i = 0; i < name.size(); ++i)
                at[i] = (at[i] >= 'A' && at[i] <= 'Z') ? char(at[i] + ('a' - 'A')) : at[i];
        }
        const std::string_view key(keyPart.data(), size_t(keyPart.size()));
        const std::uint64_t specificity =
            (std::min<std::uint64_t>(ids, 255) << 16) | (std::min<std::uint64_t>(classes, 255) << 8)
            | std::min<std::uint64_t>(names, 255);
        const std::uint64_t rank = (specificity << 40) | order;
        Declared &held = m_rules[key];
        if (declared.whiteSpaceRank != 0 && rank > held.whiteSpaceRank) {
            held.whiteSpaceRank = rank;
            held.whiteSpace = declared.whiteSpace;
        }
        // A block display only from a selector of one element: taken for
        // every element of its key, ".menu a { display: block }" would break
        // each link of a paragraph onto a line of its own.
        if (declared.displayRank != 0 && keyStart == 0 && rank > held.displayRank) {
            held.displayRank = rank;
            held.block = declared.block;
            held.none = declared.none;
        }
    }
}

void HtmlStyleRules::mergeInto(std::string_view key, Declared *into) const
{
    const auto found = m_rules.find(key);
    if (found == m_rules.end())
        return;
    if (found->second.whiteSpaceRank > into->whiteSpaceRank) {
        into->whiteSpaceRank = found->second.whiteSpaceRank;
        into->whiteSpace = found->second.whiteSpace;
    }
    if (found->second.displayRank > into->displayRank) {
        into->displayRank = found->second.displayRank;
        into->block = found->second.block;
        into->none = found->second.none;
    }
}

HtmlStyleRules::Style HtmlStyleRules::styleOf(QByteArrayView element, QByteArrayView classes, QByteArrayView id,
                                              QByteArrayView inlineStyle) const
{
    Declared declared;
    if (!m_rules.empty()) {
        const auto keyed = [this](char prefix, QByteArrayView name) {
            m_key.assign(1, prefix);
            m_key.append(name.data(), size_t(name.size()));
            return std::string_view(m_key);
        };
        mergeInto("*", &declared);
        mergeInto(std::string_view(element.data(), size_t(element.size())), &declared);
        qsizetype i = 0;
        while (i < classes.size()) {
            while (i < classes.size() && isBlank(classes.at(i)))
                ++i;
            qsizetype end = i;
            while (end < classes.size() && !isBlank(classes.at(end)))
                ++end;
            if (end > i)
                mergeInto(keyed('.', classes.sliced(i, end - i)), &declared);
            i = end;
        }
        const QByteArrayView trimmedId = id.trimmed();
        if (!trimmedId.isEmpty())
            mergeInto(keyed('#', trimmedId), &declared);
    }
    Style style;
    style.whiteSpace = declared.whiteSpace;
    style.displaySet = declared.displayRank != 0;
    style.block = style.displaySet && declared.block;
    style.hidden = style.displaySet && declared.none;
    if (!inlineStyle.isEmpty()) {
        // The style attribute over every rule.
        const Declarations own = declarationsOf(inlineStyle);
        if (own.whiteSpace != WhiteSpace::unset)
            style.whiteSpace = own.whiteSpace;
        if (own.hasDisplay) {
            style.displaySet = true;
            style.block = own.block;
            style.hidden = own.none;
        }
    }
    return style;
}

namespace {

// A length in CSS pixels ("600px", "37.5em", "40rem"); none for other units.
std::optional<double> pixels(QByteArrayView value)
{
    value = value.trimmed();
    qsizetype end = 0;
    while (end < value.size() && ((value.at(end) >= '0' && value.at(end) <= '9') || value.at(end) == '.'))
        ++end;
    bool ok = false;
    const double number = value.first(end).toByteArray().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const QByteArray unit = value.sliced(end).trimmed().toByteArray().toLower();
    if (unit == "px" || (unit.isEmpty() && number == 0))
        return number;
    if (unit == "em" || unit == "rem")
        return number * 16;
    return std::nullopt;
}

// One media feature in parentheses, without them: "min-width: 600px",
// "orientation: landscape", "width >= 40em".
bool featureHolds(QByteArrayView feature)
{
    constexpr double width = 1280;
    constexpr double height = 800;
    const QByteArray text = feature.trimmed().toByteArray().toLower();
    // The range form: "width >= 600px", "600px < width".
    for (const char *op : {">=", "<=", ">", "<"}) {
        const qsizetype at = text.indexOf(op);
        if (at < 0)
            continue;
        const QByteArray left = text.left(at).trimmed();
        const QByteArray right = text.mid(at + qstrlen(op)).trimmed();
        const bool nameLeft = left == "width" || left == "height";
        const QByteArray name = nameLeft ? left : right;
        if (name != "width" && name != "height")
            return false;
        const auto length = pixels(nameLeft ? right : left);
        if (!length)
            return false;
        const double actual = name == "width" ? width : height;
        // "a op b" with the feature on the left, or its mirror.
        const double a = nameLeft ? actual : *length;
        const double b = nameLeft ? *length : actual;
        const QByteArrayView o(op);
        return o == ">=" ? a >= b : o == "<=" ? a <= b : o == ">" ? a > b : a < b;
    }
    const qsizetype colon = text.indexOf(':');
    const QByteArray name = (colon < 0 ? text : text.left(colon)).trimmed();
    const QByteArray value = colon < 0 ? QByteArray() : text.mid(colon + 1).trimmed();
    if (name == "min-width" || name == "max-width" || name == "min-height" || name == "max-height"
        || name == "min-device-width" || name == "max-device-width") {
        const auto length = pixels(value);
        if (!length)
            return false;
        const double actual = name.contains("width") ? width : height;
        return name.startsWith("min") ? actual >= *length : actual <= *length;
    }
    if (name == "orientation")
        return value == "landscape";
    if (name == "prefers-color-scheme")
        return value == "light";
    if (name == "hover" || name == "any-hover")
        return value.isEmpty() || value == "hover";
    if (name == "pointer" || name == "any-pointer")
        return value.isEmpty() || value == "fine";
    if (name == "prefers-reduced-motion")
        return value == "no-preference";
    if (name == "color")
        return true;
    return false;
}

bool queryHolds(QByteArrayView query)
{
    query = query.trimmed();
    bool negated = false;
    bool holds = true;
    qsizetype i = 0;
    const auto word = [&query, &i] {
        while (i < query.size() && isBlank(query.at(i)))
            ++i;
        const qsizetype start = i;
        while (i < query.size() && !isBlank(query.at(i)) && query.at(i) != '(')
            ++i;
        return query.sliced(start, i - start).toByteArray().toLower();
    };
    bool first = true;
    while (i < query.size()) {
        while (i < query.size() && isBlank(query.at(i)))
            ++i;
        if (i >= query.size())
            break;
        if (query.at(i) == '(') {
            int depth = 0;
            const qsizetype start = i;
            for (; i < query.size(); ++i) {
                if (query.at(i) == '(')
                    ++depth;
                else if (query.at(i) == ')' && --depth == 0)
                    break;
            }
            holds = holds && featureHolds(query.sliced(start + 1, std::max<qsizetype>(0, i - start - 1)));
            ++i;
            first = false;
            continue;
        }
        const QByteArray token = word();
        if (token == "and" || token == "only") {
            continue;
        } else if (token == "not" && first) {
            negated = true;
        } else if (token == "all" || token == "screen") {
        } else if (token == "or") {
            // Level 4's "or" between features: too rare to weigh; taken as not holding.
            return false;
        } else {
            // print, speech and the old media types.
            holds = false;
        }
        first = false;
    }
    return negated ? !holds : holds;
}

} // namespace

bool HtmlStyleRules::mediaApplies(QByteArrayView queries)
{
    queries = queries.trimmed();
    if (queries.isEmpty())
        return true;
    qsizetype start = 0;
    int depth = 0;
    for (qsizetype i = 0; i <= queries.size(); ++i) {
        const char c = i < queries.size() ? queries.at(i) : ',';
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        if (c != ',' || depth > 0)
            continue;
        if (queryHolds(queries.sliced(start, i - start)))
            return true;
        start = i + 1;
    }
    return false;
}
