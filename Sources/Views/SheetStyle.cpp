#include "SheetStyle.h"

#include "OverlayStyle.h"
#include "SymbolIcons.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

QColor SheetStyle::secondary(const QWidget *widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.6);
    return color;
}

QLabel *SheetStyle::title(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel *SheetStyle::headline(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel *SheetStyle::caption(const QString &text, QWidget *parent, const QColor &color)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    OverlayStyle::setLabelColor(label, color.isValid() ? color : secondary(parent));
    return label;
}

QLabel *SheetStyle::symbol(const QString &name, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    setSymbol(label, name, size, color);
    return label;
}

void SheetStyle::setSymbol(QLabel *label, const QString &name, int size, const QColor &color)
{
    label->setPixmap(SymbolIcons::pixmap(name, size, color, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
}

QLabel *SheetStyle::dot(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(8, 8);
    return label;
}

void SheetStyle::setDotColor(QLabel *dot, const QColor &color)
{
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(OverlayStyle::rgba(color)));
}

QFrame *SheetStyle::divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPushButton *SheetStyle::link(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setUnderline(true);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
                              .arg(OverlayStyle::rgba(button->palette().color(QPalette::Link))));
    return button;
}
