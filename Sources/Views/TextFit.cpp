#include "TextFit.h"

#include <QFontMetricsF>
#include <QTextLayout>

QString TextFit::toLines(const QString &text, const QFont &font, int width, int lines)
{
    if (width <= 0 || lines <= 0)
        return text;
    // A label breaks lines at its text's newlines and wraps the rest at words.
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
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
        return text;
    QString rest = text.mid(lastStart);
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString shown = text.left(lastStart) + QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
    if (!shown.endsWith(QChar(0x2026)))
        shown += QChar(0x2026);
    return shown;
}
