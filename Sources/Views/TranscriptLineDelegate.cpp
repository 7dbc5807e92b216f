#include "TranscriptLineDelegate.h"

#include "MarkStacks.h"
#include "OverlayStyle.h"
#include "PlatformColors.h"
#include "ShownText.h"
#include "TranscriptWindowModel.h"

#include <QPainter>
#include <QSet>
#include <QTextOption>

#include <algorithm>
#include <cmath>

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

QStaticText staticText(const QString &text, const QFont &font)
{
    QStaticText result(text);
    result.setTextFormat(Qt::PlainText);
    result.setPerformanceHint(QStaticText::AggressiveCaching);
    result.prepare(QTransform(), font);
    return result;
}

} // namespace

TranscriptLineDelegate::Row TranscriptLineDelegate::layOut(const QModelIndex &index, qreal width) const
{
    const QString time = index.data(TranscriptWindowModel::TimeRole).toString();
    const QString speaker = index.data(TranscriptWindowModel::SpeakerRole).toString();
    const QString text = index.data(TranscriptWindowModel::TextRole).toString();
    Row result;
    qreal x = 0;
    qreal height = 0;
    if (!time.isEmpty()) {
        result.time = staticText(time, timeFont());
        x = result.time.size().width() + spacing;
        height = QFontMetricsF(timeFont()).height();
    }
    if (!speaker.isEmpty()) {
        result.speaker = staticText(speaker, speakerFont());
        result.speakerAt = QPointF(x, 0);
        x += result.speaker.size().width() + spacing;
        height = std::max(height, QFontMetricsF(speakerFont()).height());
    }
    const qreal textWidth = std::max<qreal>(40, width - x);
    const QString line = index.data(Qt::DisplayRole).toString();
    auto kept = m_texts.constFind(line);
    if (kept == m_texts.constEnd()) {
        const QString shown = text.isEmpty() ? QStringLiteral(" ") : MarkStacks::bounded(text);
        kept = m_texts.insert(line, std::make_shared<ShownText>(shown, textFont(), textWidth));
    }
    result.text = *kept;
    result.text->setWidth(textWidth);
    result.textAt = QPointF(x, 0);
    height = std::max(height, result.text->size().height());
    result.height = int(std::ceil(height + rowSpacing));
    return result;
}

void TranscriptLineDelegate::keepOnlyShownLines(const QAbstractItemModel &model) const
{
    QSet<QString> shown;
    shown.reserve(model.rowCount());
    for (int row = 0; row < model.rowCount(); ++row)
        shown.insert(model.index(row, 0).data(Qt::DisplayRole).toString());
    m_rows.removeIf([&](const std::pair<const QString &, std::shared_ptr<const Row> &> &entry) {
        return !shown.contains(entry.first);
    });
    m_texts.removeIf([&](const std::pair<const QString &, std::shared_ptr<ShownText> &> &entry) {
        return !shown.contains(entry.first);
    });
}

std::shared_ptr<const TranscriptLineDelegate::Row> TranscriptLineDelegate::row(const QModelIndex &index, int width) const
{
    if (width != m_rowsWidth) {
        m_rows.clear();
        m_rowsWidth = width;
    }
    // Lines that left the window, and the versions a line had while it was
    // still being spoken, are never asked for again: dropped as soon as a few
    // have gathered, so what is kept follows the window and never grows with
    // the call. (A screen reader asks for rows' boxes, so this runs even
    // while the panel is hidden.)
    if (index.model()
        && std::max(m_rows.size(), m_texts.size()) > index.model()->rowCount() + staleLinesKept)
        keepOnlyShownLines(*index.model());
    const QString line = index.data(Qt::DisplayRole).toString();
    auto cached = m_rows.constFind(line);
    if (cached == m_rows.constEnd())
        cached = m_rows.insert(line, std::make_shared<const Row>(layOut(index, width)));
    return *cached;
}

void TranscriptLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const std::shared_ptr<const Row> laidOut = row(index, option.rect.width());
    painter->save();
    painter->translate(option.rect.topLeft() + QPointF(0, rowSpacing / 2));
    painter->setFont(timeFont());
    painter->setPen(PlatformColors::gray());
    painter->drawStaticText(QPointF(0, 0), laidOut->time);
    painter->setFont(speakerFont());
    painter->setPen(index.data(TranscriptWindowModel::IsSelfRole).toBool() ? PlatformColors::green()
                                                                           : PlatformColors::cyan());
    painter->drawStaticText(laidOut->speakerAt, laidOut->speaker);
    laidOut->text->draw(painter, laidOut->textAt, OverlayStyle::white(0.85));
    painter->restore();
}

QSize TranscriptLineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The list asks for the first row's size with no width to size its scroll
    // step; that answer is taken at the rows' width, so it does not throw away
    // the laid-out rows (which would lay out all 100 again for every line).
    const int width = option.rect.width() > 0 ? option.rect.width() : (m_rowsWidth > 0 ? m_rowsWidth : 400);
    return {width, row(index, width)->height};
}
