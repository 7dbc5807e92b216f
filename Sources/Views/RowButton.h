#pragma once

#include <QPointer>
#include <QPushButton>

// A flat push button whose label is a row of child widgets: it takes the size
// its row needs, not the size of a text it does not have. One child may be
// marked as giving way: it hides when the button gets less than its full
// width, so the rest of the row never draws over it.
class RowButton : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

    void setYieldingChild(QWidget *child);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Width the yielding child takes in the row (with the row's spacing), or 0
    // when there is none or it is hidden.
    int yieldingWidth(bool useMinimum) const;
    int hiddenYieldingWidth() const;

    QPointer<QWidget> m_yielding;
};
