#pragma once

#include <QStyledItemDelegate>

// Base of the list rows that draw their own texts: the style draws the row's
// background and selection, the subclass the texts in the colours it returns.
class TextRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    struct TextColors
    {
        QColor primary;
        QColor secondary;
    };

    // Draws the row's background (selected, hovered or plain) without its text
    // and returns the text colours that read on it.
    TextColors drawBackground(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};
