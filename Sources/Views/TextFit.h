#pragma once

#include <QFont>
#include <QString>

// Shortens a text to the lines it may take: wrapped at words as a label or
// QPainter::drawText with word wrap lays it out, the last line ending in "…"
// when more text follows. A word wider than the width (a hash, a long
// identifier) is broken where it reaches the edge.
class TextFit
{
public:
    TextFit() = delete;

    // The text with each line end ("\r\n", a lone "\r", U+2029, U+0085) as
    // one "\n": the functions below take text in that form.
    static QString withPlainLineEnds(const QString &text);

    // The text as it fits in `lines` lines of `width` pixels; the text itself
    // (with its long words broken) when it fits already.
    static QString toLines(const QString &text, const QFont &font, int width, int lines);

    // The text with a line separator (U+2028) wherever a word does not fit in
    // `width` pixels and must break inside, so that wrapping at words gives
    // no line wider than `width`. Short words are left as they are.
    static QString breakLongWords(const QString &text, const QFont &font, int width);

    // The part of `text` that the characters from `start` to `end` of
    // `fitted`, a fit of it by the two above, stand for: without the line
    // separators the fit put in, and through to the end of `text` when the
    // span takes the "…" that closes a shortened fit.
    static QString sourceOf(const QString &text, const QString &fitted, int start, int end);
};
