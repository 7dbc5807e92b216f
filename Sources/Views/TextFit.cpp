#include "TextFit.h"

#include <QFontMetricsF>
#include <QList>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace {

// A label breaks lines at its text's newlines and wraps the rest.
QString laidOutText(const QString &text)
{
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return laidOut;
}

} // namespace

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
