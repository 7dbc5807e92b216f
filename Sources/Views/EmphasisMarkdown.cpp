#include "EmphasisMarkdown.h"

#include "InlineMarks.h"
#include "TextLines.h"
#include "TextTrim.h"

#include <algorithm>
#include <utility>

namespace {

// The characters a backslash escapes in CommonMark: every other one is
// already literal.
bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60)
        || (u >= 0x7B && u <= 0x7E);
}

void appendEscaped(QString &markdown, QStringView text)
{
    for (const QChar c : text) {
        if (isAsciiPunctuation(c))
            markdown += u'\\';
        markdown += c;
    }
}

// Code as a code span whose fence no run of backticks inside it matches.
void appendCode(QString &markdown, QStringView code)
{
    qsizetype longest = 0;
    for (qsizetype i = 0; i < code.size();) {
        qsizetype run = 0;
        while (i + run < code.size() && code.at(i + run) == u'`')
            ++run;
        longest = std::max(longest, run);
        i += run > 0 ? run : 1;
    }
    const QString fence(longest + 1, u'`');
    const bool pad = code.startsWith(u'`') || code.endsWith(u'`') || code.startsWith(u' ') || code.endsWith(u' ');
    markdown += fence;
    if (pad)
        markdown += u' ';
    markdown += code;
    if (pad)
        markdown += u' ';
    markdown += fence;
}

// The line with the marks InlineMarks reads kept as marks (in the form the
// renderer reads the same way) and every other mark escaped.
void appendLine(QString &markdown, const QString &line)
{
    const InlineMarks::Text marked = InlineMarks::parse(line);
    // Where spans open and close; they nest, so closing the innermost first
    // and opening the outermost first writes them in order.
    QList<std::pair<qsizetype, QString>> opens;
    QList<std::pair<qsizetype, QString>> closes;
    qsizetype at = 0;
    for (const InlineMarks::Span &span : marked.spans) {
        if (span.style == InlineMarks::Style::code) {
            // A code span holds no other span.
            continue;
        }
        const QString mark = span.style == InlineMarks::Style::bold ? QStringLiteral("**") : QStringLiteral("*");
        opens.append({span.start, mark});
        closes.append({span.start + span.length, mark});
    }
    std::stable_sort(closes.begin(), closes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    qsizetype nextOpen = 0;
    qsizetype nextClose = 0;
    qsizetype nextCode = 0;
    QList<InlineMarks::Span> codes;
    for (const InlineMarks::Span &span : marked.spans) {
        if (span.style == InlineMarks::Style::code)
            codes.append(span);
    }
    const QStringView plain(marked.plain);
    while (at <= plain.size()) {
        // Closings at this position, innermost (latest opened) first.
        qsizetype closeEnd = nextClose;
        while (closeEnd < closes.size() && closes.at(closeEnd).first == at)
            ++closeEnd;
        for (qsizetype k = closeEnd; k > nextClose; --k)
            markdown += closes.at(k - 1).second;
        nextClose = closeEnd;
        while (nextOpen < opens.size() && opens.at(nextOpen).first == at)
            markdown += opens.at(nextOpen++).second;
        if (at == plain.size())
            break;
        if (nextCode < codes.size() && codes.at(nextCode).start == at) {
            const InlineMarks::Span &code = codes.at(nextCode++);
            appendCode(markdown, plain.mid(code.start, code.length));
            at = code.start + code.length;
            continue;
        }
        // Plain text up to the next mark.
        qsizetype next = plain.size();
        if (nextOpen < opens.size())
            next = std::min(next, opens.at(nextOpen).first);
        if (nextClose < closes.size())
            next = std::min(next, closes.at(nextClose).first);
        if (nextCode < codes.size())
            next = std::min(next, codes.at(nextCode).start);
        appendEscaped(markdown, plain.mid(at, next - at));
        at = next;
    }
}

} // namespace

QString EmphasisMarkdown::fromText(const QString &text)
{
    QString markdown;
    markdown.reserve(text.size() + text.size() / 4);
    bool previousBlank = true;
    bool first = true;
    for (const QString &line : TextLines::split(text)) {
        // Leading spaces would make an indented code block.
        const QString trimmed = TextTrim::spacesAndTabs(line);
        const bool blank = trimmed.isEmpty();
        if (!first)
            markdown += previousBlank || blank ? QStringLiteral("\n") : QStringLiteral("\\\n");
        appendLine(markdown, trimmed);
        previousBlank = blank;
        first = false;
    }
    return markdown;
}
