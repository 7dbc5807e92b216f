#include "GraphemeElision.h"

#include <QTextBoundaryFinder>

namespace {

const QString ellipsis = QStringLiteral("\u2026");

} // namespace

QList<qsizetype> GraphemeElision::boundaries(const QString &text)
{
    QList<qsizetype> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype position = 0; position >= 0; position = finder.toNextBoundary())
        result.append(position);
    if (result.isEmpty() || result.last() != text.size())
        result.append(text.size());
    return result;
}

QString GraphemeElision::elideRight(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QList<qsizetype> cuts = boundaries(text);
    // The longest prefix that fits beside the ellipsis; the width grows with the prefix.
    qsizetype low = 0, high = cuts.size() - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text.left(cuts[middle]) + ellipsis) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return text.left(cuts[low]) + ellipsis;
}

QString GraphemeElision::elideLeft(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QList<qsizetype> cuts = boundaries(text);
    // The longest suffix that fits after the ellipsis.
    qsizetype low = 0, high = cuts.size() - 1;
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (metrics.horizontalAdvance(ellipsis + text.mid(cuts[middle])) <= width)
            high = middle;
        else
            low = middle + 1;
    }
    return ellipsis + text.mid(cuts[low]);
}
