#include "EmphasisMarkdown.h"

#include "TextLines.h"
#include "TextTrim.h"

namespace {

// The characters a backslash escapes in CommonMark: every other one is
// already literal.
bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60)
        || (u >= 0x7B && u <= 0x7E);
}

// The line with its "**" kept as emphasis marks and every other mark escaped.
void appendLine(QString &markdown, const QString &line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'*' && i + 1 < line.size() && line.at(i + 1) == u'*') {
            markdown += QStringLiteral("**");
            ++i;
        } else if (isAsciiPunctuation(c)) {
            markdown += u'\\';
            markdown += c;
        } else {
            markdown += c;
        }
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
