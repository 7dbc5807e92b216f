#include "TranscriptLineDelegate.h"

#include "OverlayStyle.h"
#include "PlatformColors.h"
#include "TranscriptWindowModel.h"

#include <QPainter>

namespace {

constexpr qreal spacing = 6;
constexpr qreal rowSpacing = 4;

const QFont &timeFont()
{
    static const QFont font = OverlayStyle::monospaceFont(10);
    return font;
}

const QFont &speakerFont()
{
    static const QFont font = OverlayStyle::monospaceFont(10, QFont::Bold);
    return font;
}

const QFont &textFont()
{
    static const QFont font = OverlayStyle::font(12);
    return font;
}

} // namespace

TranscriptLineDelegate::Layout TranscriptLineDelegate::layout(const QModelIndex &index, qreal width) const
{
    const QString time = index.data(TranscriptWindowModel::TimeRole).toString();
    const QString speaker = index.data(TranscriptWindowModel::SpeakerRole).toString();
    const QString text = index.data(TranscriptWindowModel::TextRole).toString();
    const QFontMetricsF timeMetrics(timeFont());
    const QFontMetricsF speakerMetrics(speakerFont());
    const QFontMetricsF textMetrics(textFont());
    Layout result;
    qreal x = 0;
    if (!time.isEmpty()) {
        result.time = QRectF(x, 0, timeMetrics.horizontalAdvance(time), timeMetrics.height());
        x = result.time.right() + spacing;
    }
    if (!speaker.isEmpty()) {
        result.speaker = QRectF(x, 0, speakerMetrics.horizontalAdvance(speaker), speakerMetrics.height());
        x = result.speaker.right() + spacing;
    }
    const qreal textWidth = std::max<qreal>(40, width - x);
    const QRectF bounds = textMetrics.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap | Qt::TextWrapAnywhere,
                                                   text.isEmpty() ? QStringLiteral(" ") : text);
    result.text = QRectF(x, 0, textWidth, bounds.height());
    result.height = std::max({result.text.height(), result.time.height(), result.speaker.height()}) + rowSpacing;
    return result;
}

void TranscriptLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Layout rows = layout(index, option.rect.width());
    painter->save();
    painter->translate(option.rect.topLeft() + QPointF(0, rowSpacing / 2));
    painter->setFont(timeFont());
    painter->setPen(PlatformColors::gray());
    painter->drawText(rows.time, Qt::AlignLeft | Qt::AlignTop, index.data(TranscriptWindowModel::TimeRole).toString());
    painter->setFont(speakerFont());
    painter->setPen(index.data(TranscriptWindowModel::IsSelfRole).toBool() ? PlatformColors::green()
                                                                           : PlatformColors::cyan());
    painter->drawText(rows.speaker, Qt::AlignLeft | Qt::AlignTop,
                      index.data(TranscriptWindowModel::SpeakerRole).toString());
    painter->setFont(textFont());
    painter->setPen(OverlayStyle::white(0.85));
    painter->drawText(rows.text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere,
                      index.data(TranscriptWindowModel::TextRole).toString());
    painter->restore();
}

QSize TranscriptLineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    if (width != m_heightsWidth || m_heights.size() > 4 * TranscriptWindowModel::windowSize) {
        m_heights.clear();
        m_heightsWidth = width;
    }
    const QString line = index.data(Qt::DisplayRole).toString() + QLatin1Char('\x1f')
        + (index.data(TranscriptWindowModel::IsSelfRole).toBool() ? QLatin1Char('1') : QLatin1Char('0'));
    auto cached = m_heights.constFind(line);
    if (cached == m_heights.constEnd())
        cached = m_heights.insert(line, int(std::ceil(layout(index, width).height)));
    return {width, *cached};
}
