#include "AdvisoryRender.h"

#include "TextLines.h"
#include "TextMetrics.h"
#include "TextTrim.h"

#include <QRegularExpression>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <memory>

namespace {

constexpr qsizetype kHeadlineLimit = 200;
constexpr int kMaximumBullets = 3;

const QRegularExpression &sentenceEnd()
{
    static const QRegularExpression expression(QStringLiteral("[.!?]\\s"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

const QRegularExpression &headingMarks()
{
    static const QRegularExpression expression(QStringLiteral("^#+\\s*"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

struct NodeDeleter
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
using NodePointer = std::unique_ptr<cmark_node, NodeDeleter>;

NodePointer parseMarkdown(const QString &text)
{
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    if (cmark_syntax_extension *strikethrough = cmark_find_syntax_extension("strikethrough"))
        cmark_parser_attach_syntax_extension(parser, strikethrough);
    const QByteArray utf8 = text.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    NodePointer root(cmark_parser_finish(parser));
    cmark_parser_free(parser);
    return root;
}

// The characters Markdown writes its marks with: a line of nothing else
// shows no words (a rule, an empty item or quote, an unpaired delimiter).
bool isMarksOnly(QStringView text)
{
    static const QString marks = QStringLiteral("*_-+>#`~=|\u2022");
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace() || marks.contains(c); });
}

// The words a parsed line shows: texts and code as written (an unpaired
// "**" left out), raw HTML as written (tags are words in an answer, as the
// answer view shows them), link texts, image descriptions; a line-break tag
// shows nothing.
QString renderedText(cmark_node *root)
{
    static const QRegularExpression lineBreak(QStringLiteral("^<br\\s*/?>$"), QRegularExpression::CaseInsensitiveOption);
    QString text;
    cmark_iter *iter = cmark_iter_new(root);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(iter);
        const char *literal = cmark_node_get_literal(node);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
            text += QString::fromUtf8(literal).remove(QStringLiteral("**"));
            break;
        case CMARK_NODE_CODE:
        case CMARK_NODE_CODE_BLOCK:
            text += QString::fromUtf8(literal);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            text += QLatin1Char(' ');
            break;
        case CMARK_NODE_HTML_INLINE: {
            const QString tag = QString::fromUtf8(literal);
            if (!lineBreak.match(tag).hasMatch())
                text += tag;
            break;
        }
        default:
            break;
        }
    }
    cmark_iter_free(iter);
    return text;
}

// Whether a line shows any words as Markdown: a rule, an empty item or
// quote, a lone delimiter or a line-break tag show none.
bool showsWords(const QString &line)
{
    if (isMarksOnly(line))
        return false;
    NodePointer root = parseMarkdown(line);
    cmark_node *first = cmark_node_first_child(root.get());
    if (first && cmark_node_get_type(first) == CMARK_NODE_HTML_BLOCK) {
        // A line that opens an HTML block is read as text with tags in it:
        // a leading zero-width space keeps the block from opening.
        root = parseMarkdown(QChar(0x200B) + line);
    }
    const QString text = TextTrim::spacesAndTabs(renderedText(root.get()).remove(QChar(0x200B)));
    return !text.isEmpty() && !isMarksOnly(text);
}

// The line as a headline: trimmed, without its leading heading marks and
// every "**"; every other character stays as the model wrote it (the stars
// of "n*m", the angle brackets of "a<b", a link's address). A line that
// shows no words is no headline.
QString headlineOf(const QString &line)
{
    QString source = TextTrim::spacesAndTabs(line);
    source.remove(headingMarks());
    if (!showsWords(source))
        return QString();
    return TextTrim::spacesAndTabs(source.remove(QStringLiteral("**")));
}

bool startsWithBulletMarker(const QString &line)
{
    return line.startsWith(u"- ") || line.startsWith(u"* ") || line.startsWith(QStringLiteral("\u2022 "));
}

} // namespace

AdvisoryRender AdvisoryRender::parse(const QString &text)
{
    AdvisoryRender render;
    const QString trimmed = TextTrim::whitespaceAndNewlines(text);
    if (trimmed.isEmpty())
        return render;

    const QStringList lines = TextLines::split(trimmed);
    // A first line of marks alone ("**", "#") leaves no headline: the next
    // line that leaves one is the headline, and the lines before it go.
    qsizetype headlineLine = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString headline = headlineOf(lines[i]);
        if (!headline.isEmpty()) {
            render.headline = headline;
            headlineLine = i;
            break;
        }
    }

    QStringList detailLines;
    for (qsizetype i = headlineLine + 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const QString test = TextTrim::spacesAndTabs(line);
        if (startsWithBulletMarker(test) && render.bullets.size() < kMaximumBullets && detailLines.isEmpty()) {
            render.bullets.append(TextTrim::spacesAndTabs(test.mid(2)));
        } else if (!test.isEmpty() || !detailLines.isEmpty()) {
            detailLines.append(line);
        }
    }
    render.detail = TextTrim::whitespaceAndNewlines(detailLines.join(u'\n'));
    return render;
}

AdvisoryRender AdvisoryRender::spillingLongHeadline() const
{
    if (!bullets.isEmpty() || !detail.isEmpty())
        return *this;
    // UTF-16 offset just after the first 200 characters; headline.size() when shorter.
    const qsizetype limitOffset = TextMetrics::positionAfter(headline, kHeadlineLimit);
    if (limitOffset >= headline.size())
        return *this;

    qsizetype cut = -1;
    const QRegularExpressionMatch match = sentenceEnd().match(headline);
    if (match.hasMatch() && match.capturedStart() < limitOffset)
        cut = match.capturedStart() + 1;
    if (cut < 0) {
        for (qsizetype i = limitOffset - 1; i >= 0; --i) {
            if (headline[i].isSpace()) {
                cut = i;
                break;
            }
        }
    }
    if (cut < 0)
        cut = limitOffset;

    const QString head = TextTrim::spacesAndTabs(headline.left(cut));
    const QString rest = TextTrim::spacesAndTabs(headline.mid(cut));
    if (head.isEmpty() || rest.isEmpty())
        return *this;
    AdvisoryRender result;
    result.headline = head;
    result.detail = rest;
    return result;
}

std::optional<QString> AdvisoryRender::settledHeadlinePrefix(const QString &text)
{
    qsizetype begin = 0;
    for (;;) {
        while (begin < text.size() && text[begin].isSpace())
            ++begin;
        if (begin == text.size())
            return std::nullopt;
        // Lines end where parse() ends them; each line is read once.
        qsizetype lineEnd = begin;
        while (lineEnd < text.size() && !TextLines::isLineBreak(text[lineEnd]))
            ++lineEnd;
        const bool lineEnded = lineEnd < text.size();
        const qsizetype lineLength = lineEnd - begin;
        // A sentence may end at the line's break, which counts as its space.
        const QString line = text.mid(begin, lineEnded ? lineLength + 1 : lineLength);
        const QRegularExpressionMatch match = sentenceEnd().match(line);
        qsizetype end = -1;
        if (match.hasMatch())
            end = std::min(match.capturedEnd(), lineLength);
        else if (lineEnded)
            end = lineLength;
        else
            return std::nullopt;
        const QString headline = parse(line.left(end)).headline;
        if (!headline.isEmpty())
            return headline;
        // A finished line of marks alone: the headline comes from a later
        // line, as parse() takes it.
        if (end != lineLength)
            return std::nullopt;
        begin = lineEnd + 1;
    }
}

namespace {

bool isGlanceableMode(std::optional<AdvisoryMode> mode)
{
    return !mode || *mode == AdvisoryMode::whatShouldISay;
}

const QString &codeFence()
{
    static const QString fence = QStringLiteral("```");
    return fence;
}

} // namespace

bool AdvisoryRender::isDocument(const QString &text, std::optional<AdvisoryMode> mode)
{
    if (text.isEmpty())
        return false;
    if (!isGlanceableMode(mode))
        return true;
    return text.contains(codeFence());
}

QString AdvisoryRender::copyText(const QString &raw, std::optional<AdvisoryMode> mode)
{
    if (!isGlanceableMode(mode) || raw.contains(codeFence()))
        return raw;
    const AdvisoryRender render = parse(raw);
    QStringList parts;
    if (!render.headline.isEmpty())
        parts.append(render.headline);
    for (const QString &bullet : render.bullets)
        parts.append(QStringLiteral("- ") + bullet);
    QString text = parts.join(u'\n');
    if (!render.detail.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + render.detail;
    return text.isEmpty() ? raw : text;
}
