#pragma once

#include <QList>
#include <QString>

// The inline marks of a short text from the model (a bullet, a predicted
// question, an outline line): "**bold**", "*italic*" and "_italic_" around
// words, and `code` between backticks, read as Markdown reads them, the way a
// reader expects them shown; every other character is the text's own ("n*m",
// "a<b", "__init__", "snake_case", an unpaired "**"). A backslash before a
// mark keeps the mark as text. Marks never reach across a line end.
class InlineMarks
{
public:
    InlineMarks() = delete;

    enum class Style { bold, italic, code };

    // Where a style applies, in the text without its marks.
    struct Span
    {
        qsizetype start = 0;
        qsizetype length = 0;
        Style style = Style::bold;
        bool operator==(const Span &) const = default;
    };

    struct Text
    {
        QString plain;
        QList<Span> spans;
    };

    // The text without its marks, and where each mark applied.
    static Text parse(const QString &text);
    // Only the text without its marks.
    static QString plain(const QString &text) { return parse(text).plain; }
};
