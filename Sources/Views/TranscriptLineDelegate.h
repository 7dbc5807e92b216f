#pragma once

#include <QHash>
#include <QStyledItemDelegate>

// Draws one transcript row: the time (monospaced, grey), the speaker
// (monospaced, bold; green for the user's own label, cyan otherwise) and the
// text, which wraps. Everything is drawn as plain text.
class TranscriptLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    struct Layout
    {
        QRectF time;
        QRectF speaker;
        QRectF text;
        qreal height = 0;
    };
    Layout layout(const QModelIndex &index, qreal width) const;

    // Row heights by line and width: when a line arrives the rows shift, but
    // all lines but the newest were measured already.
    mutable QHash<QString, int> m_heights;
    mutable int m_heightsWidth = -1;
};
