#pragma once

#include <QPushButton>

// A flat push button whose label is a row of child widgets: it takes the size
// its row needs, not the size of a text it does not have.
class RowButton : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
