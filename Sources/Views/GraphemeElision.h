#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QString>

// Shortens one line of text to a width with an ellipsis, cutting only between
// user-perceived characters (grapheme clusters), so an emoji sequence or a
// letter with its combining marks is never split.
//
// Only as much of the text is measured as can show: a window of the start
// (or the end) a little wider than the width, grown only while it is not,
// so a line of 100,000 characters costs what the few dozen shown do.
class GraphemeElision
{
public:
    GraphemeElision() = delete;

    // Keeps the start: "The first words…". Measured as ShownText draws the
    // text in `font` (emoji as pictures).
    static QString elideRight(const QString &text, const QFont &font, qreal width);
    // Keeps the end: "…the newest words".
    static QString elideLeft(const QString &text, const QFont &font, qreal width);

    // The same, measured with `metrics` as QPainter::drawText draws the text.
    static QString elideRight(const QString &text, const QFontMetricsF &metrics, qreal width);
    static QString elideLeft(const QString &text, const QFontMetricsF &metrics, qreal width);

    // UTF-16 positions of every grapheme boundary, 0 and the length included.
    static QList<qsizetype> boundaries(const QString &text);
};
