#include "ChromeIconButton.h"

#include "OverlayStyle.h"
#include "SymbolIcons.h"

#include <QPainter>

ChromeIconButton::ChromeIconButton(const QString &systemName, const QString &helpText, QWidget *parent)
    : QAbstractButton(parent)
    , m_systemName(systemName)
{
    setToolTip(helpText);
    setAccessibleName(helpText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ChromeIconButton::sizeHint() const
{
    return {22, 22};
}

void ChromeIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int size = 18;
    const QRect target((width() - size) / 2, (height() - size) / 2, size, size);
    painter.drawPixmap(target, SymbolIcons::pixmap(m_systemName, size, OverlayStyle::white(m_hovered ? 0.6 : 0.3),
                                                   devicePixelRatioF()));
}

void ChromeIconButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ChromeIconButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
