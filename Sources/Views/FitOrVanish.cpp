#include "FitOrVanish.h"

#include <QResizeEvent>

FitOrVanish::FitOrVanish(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    m_child->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    place();
}

QSize FitOrVanish::sizeHint() const
{
    return m_child->sizeHint();
}

void FitOrVanish::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void FitOrVanish::place()
{
    const QSize wanted = m_child->sizeHint();
    const bool fits = width() >= wanted.width();
    m_child->setVisible(fits);
    if (fits)
        m_child->setGeometry(0, (height() - wanted.height()) / 2, wanted.width(), wanted.height());
}
