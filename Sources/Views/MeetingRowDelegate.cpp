#include "MeetingRowDelegate.h"

#include "GraphemeElision.h"
#include "MeetingListModel.h"

#include <QPainter>

namespace {

constexpr int Padding = 6;
constexpr int LineGap = 2;

} // namespace

MeetingRowDelegate::MeetingRowDelegate(QObject *parent)
    : TextRowDelegate(parent)
{
}

QFont MeetingRowDelegate::captionFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.85 : 9);
    return font;
}

void MeetingRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TextColors colors = drawBackground(painter, option, index);
    const QColor &primary = colors.primary;
    const QColor &secondary = colors.secondary;

    const QRect area = option.rect.adjusted(Padding, Padding / 2, -Padding, -Padding / 2);
    const QFontMetricsF titleMetrics(option.font);
    const QFont caption = captionFont(option.font);
    const QFontMetricsF captionMetrics(caption);

    painter->save();
    painter->setFont(option.font);
    painter->setPen(primary);
    const QString title = GraphemeElision::elideRight(index.data(Qt::DisplayRole).toString().simplified(), titleMetrics,
                                                      area.width());
    painter->drawText(QRectF(area.left(), area.top(), area.width(), titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    painter->setFont(caption);
    painter->setPen(secondary);
    painter->drawText(QRectF(area.left(), area.top() + titleMetrics.height() + LineGap, area.width(),
                             captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(MeetingListModel::DateRole).toString());
    painter->restore();
}

QSize MeetingRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QFontMetrics titleMetrics(option.font);
    const QFontMetrics captionMetrics(captionFont(option.font));
    return QSize(200, Padding + titleMetrics.height() + LineGap + captionMetrics.height());
}
