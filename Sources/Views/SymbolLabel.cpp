#include "SymbolLabel.h"

#include "SymbolIcons.h"

#include <QPainter>

SymbolLabel::SymbolLabel(const QString &name, int size, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
    , m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

QSize SymbolLabel::sizeHint() const
{
    return {m_size, m_size};
}

QSize SymbolLabel::minimumSizeHint() const
{
    return sizeHint();
}

void SymbolLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF target((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size);
    SymbolIcons::paint(painter, m_name, target, m_color);
}
