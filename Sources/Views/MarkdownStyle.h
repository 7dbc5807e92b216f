#pragma once

#include <QColor>

// The text styles the Markdown renderer draws with. Sizes are in points.
struct MarkdownStyle
{
    QColor text;
    qreal bodySize = 15;
    // Headings keep their own sizes; a detail text draws them at body style.
    bool styledHeadings = true;

    // The overlay's document: white body text at 15 pt, headings of 18, 16 and 15 pt.
    static MarkdownStyle document();
    // The detail behind a card's "More detail": white at 85 % at 14 pt.
    static MarkdownStyle detail();
};
