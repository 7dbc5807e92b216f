#include "JDSessionRowDelegate.h"

#include "GraphemeElision.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

constexpr int Padding = 6;
constexpr int LineGap = 4;
constexpr int BadgeHorizontalPadding = 4;
constexpr int BadgeVerticalPadding = 1;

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

QStringList JDSessionRowDelegate::previewLines(const QString &text, const QFont &font, qreal width)
{
    const QString flat = text.simplified();
    if (flat.isEmpty())
        return {};
    QTextLayout layout(flat, font);
    QList<QPair<int, int>> spans;
    layout.beginLayout();
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    QStringList lines;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const bool last = i == spans.size() - 1;
        const int start = spans.at(i).first;
        const bool more = last && start + spans.at(i).second < flat.size();
        // The second line takes the rest, cut with an ellipsis when it does not fit.
        const QString part = more ? flat.mid(start) : flat.mid(start, spans.at(i).second);
        lines << GraphemeElision::elideRight(part.trimmed(), QFontMetricsF(font), width);
    }
    return lines;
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
    for (const QString &line : previewLines(index.data(PreviewRole).toString(), font.preview, width)) {
        painter->drawText(QRectF(left, y, width, previewMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += previewMetrics.lineSpacing();
    }
    painter->restore();
}

QSize JDSessionRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Fonts font = fonts(option.font);
    const qsizetype previewCount = previewLines(index.data(PreviewRole).toString(), font.preview, textWidth(option)).size();
    const qreal height = 2 * Padding + QFontMetricsF(font.title).height() + LineGap + QFontMetricsF(font.caption).height()
        + (previewCount > 0 ? LineGap + previewCount * QFontMetricsF(font.preview).lineSpacing() : 0);
    return QSize(200, qCeil(height));
}
