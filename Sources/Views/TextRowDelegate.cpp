#include "TextRowDelegate.h"

#include <QApplication>
#include <QPainter>

TextRowDelegate::TextColors TextRowDelegate::drawBackground(QPainter *painter, const QStyleOptionViewItem &option,
                                                            const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    TextColors colors;
    colors.primary = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    colors.secondary = colors.primary;
    colors.secondary.setAlphaF(0.6);
    return colors;
}
