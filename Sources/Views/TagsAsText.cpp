#include "TagsAsText.h"

#include <QByteArray>

#include <cmark-gfm.h>

#include <bitset>
#include <cstring>
#include <optional>

namespace {

// Supplemental punctuation (U+2E00-U+2E2E), which the parser's emphasis rules
// count as punctuation, as they count "<": the first one the answer does not
// use stands in for "<".
constexpr char16_t firstStandIn = 0x2E00;
constexpr char16_t lastStandIn = 0x2E2E;

QChar unusedStandIn(QStringView text)
{
    std::bitset<lastStandIn - firstStandIn + 1> used;
    for (const QChar c : text) {
        if (c.unicode() >= firstStandIn && c.unicode() <= lastStandIn)
            used.set(c.unicode() - firstStandIn);
    }
    for (char16_t c = firstStandIn; c <= lastStandIn; ++c) {
        if (!used.test(c - firstStandIn))
            return QChar(c);
    }
    return QChar();
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Whether the backslashes just before `index` escape it (an odd number).
bool isEscaped(QStringView text, qsizetype index)
{
    qsizetype slashes = 0;
    while (index - slashes > 0 && text[index - slashes - 1] == u'\\')
        ++slashes;
    return slashes % 2 == 1;
}

// An autolink the view shows as a link: "<http://…>" or "<https://…>", up to
// a ">" with no space, control character or "<" before it.
bool isWebAutolink(QStringView text, qsizetype index)
{
    QStringView rest = text.sliced(index + 1);
    qsizetype start = 0;
    if (rest.startsWith(u"http://", Qt::CaseInsensitive))
        start = 7;
    else if (rest.startsWith(u"https://", Qt::CaseInsensitive))
        start = 8;
    else
        return false;
    for (qsizetype i = start; i < rest.size(); ++i) {
        const QChar c = rest[i];
        if (c == u'>')
            return true;
        if (c.unicode() <= 0x20 || c == u'<')
            return false;
    }
    return false;
}

// A link's address in brackets: "[text](<address>)" or "[label]: <address>".
bool isBracketedAddress(QStringView text, qsizetype index)
{
    qsizetype i = index;
    while (i > 0 && (text[i - 1] == u' ' || text[i - 1] == u'\t'))
        --i;
    return i >= 2 && text[i - 2] == u']' && (text[i - 1] == u'(' || text[i - 1] == u':');
}

// The length of a line-break tag at `index` ("<br>", "<br/>", "<BR />"), 0 if none.
qsizetype lineBreakTagLength(QStringView text, qsizetype index)
{
    if (!text.sliced(index).startsWith(u"<br", Qt::CaseInsensitive))
        return 0;
    qsizetype i = index + 3;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    if (i < text.size() && text[i] == u'/')
        ++i;
    return i < text.size() && text[i] == u'>' ? i + 1 - index : 0;
}

// Whether a tag at `index` of `length` is all its line shows: nothing but
// spaces after it, nothing but spaces and container or list marks before it.
// Such a tag opens an HTML block that would take the lines after it raw.
bool isAloneOnItsLine(QStringView text, qsizetype index, qsizetype length)
{
    for (qsizetype i = index + length; i < text.size() && !isLineEnd(text[i]); ++i) {
        if (text[i] != u' ' && text[i] != u'\t')
            return false;
    }
    static const QString marks = QStringLiteral(" \t>-+*.)0123456789");
    for (qsizetype i = index; i > 0 && !isLineEnd(text[i - 1]); --i) {
        if (!marks.contains(text[i - 1]))
            return false;
    }
    return true;
}

bool keepsItsMeaning(QStringView text, qsizetype index)
{
    if (isEscaped(text, index) || isWebAutolink(text, index) || isBracketedAddress(text, index))
        return true;
    const qsizetype lineBreak = lineBreakTagLength(text, index);
    return lineBreak > 0 && !isAloneOnItsLine(text, index, lineBreak);
}

// `text` with every stand-in as "<", or nothing when it has none.
std::optional<QByteArray> restored(const char *text, const QByteArray &standIn)
{
    if (!text || !std::strstr(text, standIn.constData()))
        return std::nullopt;
    return QByteArray(text).replace(standIn, "<");
}

} // namespace

TagsAsText::Shielded TagsAsText::shield(const QString &markdown)
{
    if (!markdown.contains(u'<'))
        return {markdown, QChar()};
    const QChar standIn = unusedStandIn(markdown);
    // With every stand-in taken (an answer of those marks alone), tags stay
    // tags: the view still shows each one as written.
    if (standIn.isNull())
        return {markdown, QChar()};
    QString shielded = markdown;
    bool replaced = false;
    for (qsizetype index = markdown.indexOf(u'<'); index >= 0; index = markdown.indexOf(u'<', index + 1)) {
        if (keepsItsMeaning(markdown, index))
            continue;
        shielded[index] = standIn;
        replaced = true;
    }
    return {replaced ? shielded : markdown, replaced ? standIn : QChar()};
}

void TagsAsText::restore(cmark_node *root, QChar standIn)
{
    if (standIn.isNull())
        return;
    const QByteArray mark = QString(standIn).toUtf8();
    cmark_iter *iter = cmark_iter_new(root);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(iter);
        if (const auto text = restored(cmark_node_get_literal(node), mark))
            cmark_node_set_literal(node, text->constData());
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE:
            if (const auto url = restored(cmark_node_get_url(node), mark))
                cmark_node_set_url(node, url->constData());
            if (const auto title = restored(cmark_node_get_title(node), mark))
                cmark_node_set_title(node, title->constData());
            break;
        case CMARK_NODE_CODE_BLOCK:
            if (const auto info = restored(cmark_node_get_fence_info(node), mark))
                cmark_node_set_fence_info(node, info->constData());
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iter);
}
