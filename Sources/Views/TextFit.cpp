#include "TextFit.h"

#include <QFontMetricsF>
#include <QList>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

namespace {

// A label breaks lines at its text's newlines and wraps the rest.
QString laidOutText(const QString &text)
{
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return laidOut;
}

} // namespace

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

QString TextFit::breakLongWords(const QString &text, const QFont &font, int width)
{
    if (width <= 0 || text.isEmpty())
        return text;
    const QString laidOut = laidOutText(text);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Line, laidOut);
    QList<int> breaks;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const int start = line.textStart();
        if (start == 0 || laidOut.at(start - 1) == QChar::LineSeparator)
            continue;
        boundaries.setPosition(start);
        // Where wrapping at words could not break, the word was cut at the edge.
        if (!boundaries.isAtBoundary())
            breaks.append(start);
    }
    layout.endLayout();
    if (breaks.isEmpty())
        return text;
    QString result = text;
    for (auto it = breaks.crbegin(); it != breaks.crend(); ++it)
        result.insert(*it, QChar::LineSeparator);
    return result;
}

QString TextFit::toLines(const QString &text, const QFont &font, int width, int lines)
{
    if (width <= 0 || lines <= 0)
        return text;
    const QString broken = breakLongWords(text, font, width);
    QTextLayout layout(laidOutText(broken), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    int lastStart = 0;
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (count == lines) {
            more = true;
            break;
        }
        lastStart = line.textStart();
        ++count;
    }
    layout.endLayout();
    if (!more)
        return broken;
    // The last line is elided from the words as written, not as broken.
    QString rest = broken.mid(lastStart);
    rest.remove(QChar::LineSeparator);
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString shown = broken.left(lastStart) + QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
    if (!shown.endsWith(QChar(0x2026)))
        shown += QChar(0x2026);
    return shown;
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
