#pragma once

#include <QWidget>

// Shows its one child only when the width it is given fits the child's whole
// size; otherwise nothing (never a truncated child).
class FitOrVanish : public QWidget
{
    Q_OBJECT

public:
    explicit FitOrVanish(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    // Whether the child fits and shows.
    bool fits() const { return m_child->isVisibleTo(this); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *m_child;
};
