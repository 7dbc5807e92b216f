#include "JDSessionRowDelegate.h"

#include "GraphemeElision.h"
#include "TextFit.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int Padding = 6;
constexpr int LineGap = 4;
constexpr int BadgeHorizontalPadding = 4;
constexpr int BadgeVerticalPadding = 1;
constexpr int PreviewLines = 2;

QFont scaled(const QFont &base, qreal factor, QFont::Weight weight)
{
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

} // namespace

JDSessionRowDelegate::JDSessionRowDelegate(QObject *parent)
    : TextRowDelegate(parent)
{
}

QString JDSessionRowDelegate::badgeText()
{
    return QStringLiteral("Analyzed");
}

JDSessionRowDelegate::Fonts JDSessionRowDelegate::fonts(const QFont &base)
{
    return {scaled(base, 1.0, QFont::DemiBold), scaled(base, 0.8, QFont::Normal), scaled(base, 0.72, QFont::Bold),
            scaled(base, 0.88, QFont::Normal)};
}

qreal JDSessionRowDelegate::textWidth(const QStyleOptionViewItem &option)
{
    // A size is asked before the row has a rectangle: the list's width then.
    qreal width = option.rect.width();
    if (width <= 0) {
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            width = view->viewport()->width();
    }
    return qMax<qreal>(width - 2 * Padding, 40);
}

QString JDSessionRowDelegate::preview(const QModelIndex &index, const QFont &font, qreal width)
{
    return TextFit::toLines(index.data(PreviewRole).toString().simplified(), font, int(width), PreviewLines);
}

void JDSessionRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TextColors colors = drawBackground(painter, option, index);
    const QColor &primary = colors.primary;
    const QColor &secondary = colors.secondary;
    const bool selected = option.state & QStyle::State_Selected;
    const Fonts font = fonts(option.font);
    const QFontMetricsF titleMetrics(font.title);
    const QFontMetricsF captionMetrics(font.caption);
    const QFontMetricsF badgeMetrics(font.badge);
    const QFontMetricsF previewMetrics(font.preview);
    const qreal left = option.rect.left() + Padding;
    const qreal width = textWidth(option);
    qreal y = option.rect.top() + Padding;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(font.title);
    painter->setPen(primary);
    painter->drawText(QRectF(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      GraphemeElision::elideRight(index.data(Qt::DisplayRole).toString().simplified(), titleMetrics, width));
    y += titleMetrics.height() + LineGap;

    const QString date = index.data(DateRole).toString();
    painter->setFont(font.caption);
    painter->setPen(secondary);
    painter->drawText(QRectF(left, y, width, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      date);
    if (index.data(AnalyzedRole).toBool()) {
        const qreal x = left + captionMetrics.horizontalAdvance(date) + captionMetrics.averageCharWidth() * 1.5;
        const QRectF badge(x, y + (captionMetrics.height() - badgeMetrics.height()) / 2 - BadgeVerticalPadding,
                           badgeMetrics.horizontalAdvance(badgeText()) + 2 * BadgeHorizontalPadding,
                           badgeMetrics.height() + 2 * BadgeVerticalPadding);
        QPainterPath capsule;
        capsule.addRoundedRect(badge, 3, 3);
        painter->fillPath(capsule, QColor(52, 199, 89, 38));
        painter->setFont(font.badge);
        painter->setPen(selected ? primary : QColor(36, 138, 61, 230));
        painter->drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, badgeText());
    }
    y += captionMetrics.height() + LineGap;

    painter->setFont(font.preview);
    painter->setPen(secondary);
    painter->drawText(QRectF(left, y, width, PreviewLines * previewMetrics.lineSpacing()),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, preview(index, font.preview, width));
    painter->restore();
}

QSize JDSessionRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Fonts font = fonts(option.font);
    const qreal width = textWidth(option);
    const QString shown = preview(index, font.preview, width);
    const QFontMetricsF previewMetrics(font.preview);
    const qreal previewHeight = shown.isEmpty()
        ? 0
        : LineGap + previewMetrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, shown).height();
    const qreal height = 2 * Padding + QFontMetricsF(font.title).height() + LineGap + QFontMetricsF(font.caption).height()
        + previewHeight;
    return QSize(200, qCeil(height));
}
