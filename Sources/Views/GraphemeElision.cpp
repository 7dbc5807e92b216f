#include "GraphemeElision.h"

#include "ShownText.h"

#include <QTextBoundaryFinder>

#include <cmath>
#include <functional>

namespace {

const QString ellipsis = QStringLiteral("\u2026");

// How many characters surely show across `width`: a window that wide (or a
// little more) is all that is measured at first.
qsizetype firstWindow(const QFontMetricsF &metrics, qreal width)
{
    // A quarter of the average width is narrower than nearly any character.
    const qreal narrow = std::max<qreal>(1, metrics.averageCharWidth() / 4);
    return qsizetype(std::ceil(std::max<qreal>(width, 0) / narrow)) + 16;
}

// The grapheme boundary at or before `position` (`after`: at or after it).
qsizetype clusterBoundary(const QString &text, qsizetype position, bool after)
{
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    clusters.setPosition(position);
    if (clusters.isAtBoundary())
        return position;
    const qsizetype found = after ? clusters.toNextBoundary() : clusters.toPreviousBoundary();
    return found < 0 ? (after ? text.size() : 0) : found;
}

// Measures one line of text; finds the longest start or end of it that fits.
struct Measure
{
    std::function<qreal(const QString &)> width;
    // The longest start of `part` no wider than `room` (a position in it).
    std::function<qsizetype(const QString &, qreal)> fittingStart;
    // Where the shortest end of `part` no wider than `room` starts.
    std::function<qsizetype(const QString &, qreal)> fittingEnd;
};

QString elide(const QString &text, const Measure &measure, const QFontMetricsF &metrics, qreal width, bool keepStart)
{
    if (text.isEmpty())
        return text;
    const qreal room = width - metrics.horizontalAdvance(ellipsis);
    for (qsizetype size = firstWindow(metrics, width);; size *= 2) {
        const bool whole = size >= text.size();
        // A window of the start (or the end) of the text, cut between clusters.
        const QString part = whole ? text
            : keepStart            ? text.left(clusterBoundary(text, size, false))
                                   : text.mid(clusterBoundary(text, text.size() - size, true));
        const qreal partWidth = measure.width(part);
        if (whole && partWidth <= width)
            return text;
        if (partWidth <= width && !whole)
            continue; // it all fits: more of the text may show
        if (keepStart)
            return text.left(measure.fittingStart(part, room)) + ellipsis;
        return ellipsis + part.mid(measure.fittingEnd(part, room));
    }
}

// Searches the cluster boundaries of `part` for the cut, measuring with `width`.
Measure byMetrics(const QFontMetricsF &metrics)
{
    Measure measure;
    measure.width = [metrics](const QString &part) { return metrics.horizontalAdvance(part); };
    measure.fittingStart = [metrics](const QString &part, qreal room) {
        const QList<qsizetype> cuts = GraphemeElision::boundaries(part);
        qsizetype low = 0, high = cuts.size() - 1;
        while (low < high) {
            const qsizetype middle = (low + high + 1) / 2;
            if (metrics.horizontalAdvance(part.left(cuts[middle])) <= room)
                low = middle;
            else
                high = middle - 1;
        }
        return cuts[low];
    };
    measure.fittingEnd = [metrics](const QString &part, qreal room) {
        const QList<qsizetype> cuts = GraphemeElision::boundaries(part);
        qsizetype low = 0, high = cuts.size() - 1;
        while (low < high) {
            const qsizetype middle = (low + high) / 2;
            if (metrics.horizontalAdvance(part.mid(cuts[middle])) <= room)
                high = middle;
            else
                low = middle + 1;
        }
        return cuts[low];
    };
    return measure;
}

// Lays `part` out once, as ShownText draws it, and reads the cut from its line.
Measure byLayout(const QFont &font)
{
    Measure measure;
    measure.width = [font](const QString &part) {
        ShownText shown(part, font);
        return shown.naturalWidth();
    };
    measure.fittingStart = [font](const QString &part, qreal room) {
        ShownText shown(part, font);
        qsizetype cut = shown.positionAt(room);
        while (cut > 0 && shown.xAt(cut) > room)
            cut = clusterBoundary(part, cut - 1, false);
        return cut;
    };
    measure.fittingEnd = [font](const QString &part, qreal room) {
        ShownText shown(part, font);
        const qreal from = shown.naturalWidth() - room;
        qsizetype cut = shown.positionAt(from);
        while (cut < part.size() && shown.xAt(cut) < from)
            cut = clusterBoundary(part, cut + 1, true);
        return cut;
    };
    return measure;
}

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

QString GraphemeElision::elideRight(const QString &text, const QFont &font, qreal width)
{
    return elide(text, byLayout(font), QFontMetricsF(font), width, true);
}

QString GraphemeElision::elideLeft(const QString &text, const QFont &font, qreal width)
{
    return elide(text, byLayout(font), QFontMetricsF(font), width, false);
}

QString GraphemeElision::elideRight(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    return elide(text, byMetrics(metrics), metrics, width, true);
}

QString GraphemeElision::elideLeft(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    return elide(text, byMetrics(metrics), metrics, width, false);
}
