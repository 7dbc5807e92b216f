#include "OverlayStyle.h"

#include <QFontDatabase>
#include <QLabel>
#include <QScrollBar>

QString OverlayStyle::rgba(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

QColor OverlayStyle::white(qreal opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

QFont OverlayStyle::font(qreal pointSize, QFont::Weight weight)
{
    QFont result;
    result.setPointSizeF(pointSize);
    result.setWeight(weight);
    return result;
}

QFont OverlayStyle::monospaceFont(qreal pointSize, QFont::Weight weight)
{
    QFont result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    result.setPointSizeF(pointSize);
    result.setWeight(weight);
    return result;
}

QLabel *OverlayStyle::plainLabel(const QString &text, qreal pointSize, const QColor &color, QFont::Weight weight,
                                 QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font(pointSize, weight));
    setLabelColor(label, color);
    return label;
}

void OverlayStyle::setLabelColor(QLabel *label, const QColor &color)
{
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(color)));
}

QLabel *OverlayStyle::keycapLabel(const QString &text, qreal pointSize, const QColor &color, int horizontalPadding,
                                  int verticalPadding, int radius, QWidget *parent)
{
    QLabel *label = plainLabel(text, pointSize, color, QFont::DemiBold, parent);
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px; padding: %4px %5px;")
                             .arg(rgba(color), rgba(white(0.12)))
                             .arg(radius)
                             .arg(verticalPadding)
                             .arg(horizontalPadding));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QString OverlayStyle::plainToolTip(const QString &text)
{
    // Qt shows a tooltip as rich text when it looks like markup; escaped and
    // wrapped, it is always shown as written, line breaks kept.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
}

void OverlayStyle::styleScrollBar(QScrollBar *bar)
{
    bar->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 16px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(rgba(white(0.25))));
}
