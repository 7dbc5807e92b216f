#pragma once

#include <QFontMetricsF>
#include <QList>
#include <QString>

// Shortens one line of text to a width with an ellipsis, cutting only between
// user-perceived characters (grapheme clusters), so an emoji sequence or a
// letter with its combining marks is never split.
class GraphemeElision
{
public:
    GraphemeElision() = delete;

    // Keeps the start: "The first words…".
    static QString elideRight(const QString &text, const QFontMetricsF &metrics, qreal width);
    // Keeps the end: "…the newest words".
    static QString elideLeft(const QString &text, const QFontMetricsF &metrics, qreal width);

    // UTF-16 positions of every grapheme boundary, 0 and the length included.
    static QList<qsizetype> boundaries(const QString &text);
};
