#include "RowButton.h"

#include <QLayout>

void RowButton::setYieldingChild(QWidget *child)
{
    m_yielding = child;
    updateGeometry();
}

int RowButton::yieldingWidth(bool useMinimum) const
{
    if (!m_yielding || m_yielding->isHidden() || !layout())
        return 0;
    const QSize size = useMinimum ? m_yielding->minimumSizeHint() : m_yielding->sizeHint();
    return size.width() + qMax(0, layout()->spacing());
}

int RowButton::hiddenYieldingWidth() const
{
    if (!m_yielding || !m_yielding->isHidden() || !layout())
        return 0;
    return m_yielding->sizeHint().width() + qMax(0, layout()->spacing());
}

QSize RowButton::sizeHint() const
{
    if (!layout())
        return QPushButton::sizeHint();
    // Always ask for the full row, so the child comes back when room allows.
    QSize size = layout()->sizeHint();
    size.rwidth() += hiddenYieldingWidth();
    return size;
}

QSize RowButton::minimumSizeHint() const
{
    if (!layout())
        return QPushButton::minimumSizeHint();
    QSize size = layout()->minimumSize();
    size.rwidth() -= yieldingWidth(true);
    return size;
}

void RowButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    if (!m_yielding || !layout())
        return;
    const bool fits = width() >= sizeHint().width();
    if (fits == m_yielding->isHidden()) {
        m_yielding->setVisible(fits);
        // The row's measurements must drop the child at once, or the next
        // size hint counts it twice and the button keeps too wide a share.
        layout()->invalidate();
        updateGeometry();
    }
}
