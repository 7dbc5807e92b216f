#include "TextFit.h"

#include "GraphemeElision.h"
#include "ShownText.h"

#include <QFontMetricsF>
#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

QString TextFit::withPlainLineEnds(const QString &text)
{
    const auto isLineEnd = [](QChar c) {
        return c == QLatin1Char('\r') || c == QChar::ParagraphSeparator || c == QChar(0x0085);
    };
    if (std::none_of(text.begin(), text.end(), isLineEnd))
        return text;
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue;
        plain.append(isLineEnd(c) ? QChar(QLatin1Char('\n')) : c);
    }
    return plain;
}

namespace {

// The line starts of `laidOut` that fall inside a word of `text` (where
// wrapping at words could not break, so the word was cut at the edge), up to
// line `lines` (all when negative).
QList<qsizetype> wordBreaks(const QString &text, const ShownText &laidOut, int lines)
{
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Line, text);
    QList<qsizetype> breaks;
    const QList<qsizetype> starts = laidOut.lineStarts();
    for (qsizetype line = 1; line < starts.size() && (lines < 0 || line <= lines); ++line) {
        const qsizetype start = starts[line];
        if (start <= 0 || start >= text.size() || text.at(start - 1) == QLatin1Char('\n')
            || text.at(start - 1) == QChar::LineSeparator)
            continue;
        boundaries.setPosition(start);
        if (!boundaries.isAtBoundary())
            breaks.append(start);
    }
    return breaks;
}

// `text` up to `end` with a line separator at each break.
QString withBreaks(const QString &text, const QList<qsizetype> &breaks, qsizetype end)
{
    QString result = text.left(end);
    for (auto it = breaks.crbegin(); it != breaks.crend(); ++it) {
        if (*it <= end)
            result.insert(*it, QChar::LineSeparator);
    }
    return result;
}

// How many characters surely fill `lines` lines of `width`: the part of a
// text that is laid out at first.
qsizetype windowFor(const QFont &font, int width, int lines)
{
    // A quarter of the average width is narrower than nearly any character.
    const qreal narrow = std::max<qreal>(1, QFontMetricsF(font).averageCharWidth() / 4);
    return qsizetype(std::ceil(width / narrow)) * (lines + 1) + 16;
}

// The start of `text` up to about `size` characters, cut between clusters.
QString startOf(const QString &text, qsizetype size)
{
    if (size >= text.size())
        return text;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    clusters.setPosition(size);
    if (!clusters.isAtBoundary())
        size = std::max<qsizetype>(0, clusters.toPreviousBoundary());
    return text.left(size);
}

} // namespace

QString TextFit::breakLongWords(const QString &text, const QFont &font, int width)
{
    if (width <= 0 || text.isEmpty())
        return text;
    ShownText laidOut(text, font);
    laidOut.setWidth(width);
    return withBreaks(text, wordBreaks(text, laidOut, -1), text.size());
}

QString TextFit::toLines(const QString &text, const QFont &font, int width, int lines)
{
    if (width <= 0 || lines <= 0 || text.isEmpty())
        return text;
    // Only the start of the text that can show is laid out: a window a little
    // longer than `lines` lines hold, grown only while all of it fits.
    for (qsizetype size = windowFor(font, width, lines);; size *= 2) {
        const QString part = startOf(text, size);
        const bool whole = part.size() == text.size();
        ShownText laidOut(part, font);
        laidOut.setWidth(width);
        const QList<qsizetype> starts = laidOut.lineStarts();
        if (starts.size() <= lines) {
            if (whole)
                return withBreaks(text, wordBreaks(text, laidOut, lines), text.size());
            continue;
        }
        // More than fits: the last line is shortened from the words as
        // written, not as broken, on one line.
        const qsizetype lastStart = starts[lines - 1];
        const QString broken = withBreaks(part, wordBreaks(part, laidOut, lines - 1), lastStart);
        QString rest = text.mid(lastStart);
        rest.remove(QChar::LineSeparator);
        rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QString shown = broken + GraphemeElision::elideRight(rest, font, width);
        if (!shown.endsWith(QChar(0x2026)))
            shown += QChar(0x2026);
        return shown;
    }
}

QString TextFit::sourceOf(const QString &text, const QString &fitted, int start, int end)
{
    start = std::clamp(start, 0, int(fitted.size()));
    end = std::clamp(end, start, int(fitted.size()));
    // Walks both texts side by side up to the span's end, noting where in
    // `text` each of its ends falls.
    qsizetype source = 0;
    qsizetype sourceStart = 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (i == start)
            sourceStart = source;
        const QChar shown = fitted.at(i);
        if (shown == QChar(0x2026) && i == fitted.size() - 1) {
            // The closing ellipsis stands for the rest.
            source = text.size();
            continue;
        }
        // A shortened last line drops the text's own line separators.
        while (shown != QChar::LineSeparator && source < text.size() && text.at(source) == QChar::LineSeparator)
            ++source;
        if (source < text.size()) {
            const QChar original = text.at(source);
            // A shortened last line shows the text's line breaks as spaces.
            if (shown == original || (shown == QLatin1Char(' ') && original == QLatin1Char('\n'))) {
                ++source;
                continue;
            }
        }
        // Anything else is a separator the fit put in: it stands for nothing.
    }
    if (start == end)
        sourceStart = source;
    return text.mid(sourceStart, source - sourceStart);
}
