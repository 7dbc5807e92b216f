#pragma once

#include <QFont>
#include <QString>

// Shortens a text to the lines it may take: wrapped at words as a label or
// QPainter::drawText with word wrap lays it out, the last line ending in "…"
// when more text follows.
class TextFit
{
public:
    TextFit() = delete;

    // The text as it fits in `lines` lines of `width` pixels; the text itself
    // when it fits already.
    static QString toLines(const QString &text, const QFont &font, int width, int lines);
};
