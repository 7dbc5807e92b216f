#pragma once

#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <memory>

class ShownText;

// Draws one transcript row: the time (monospaced, grey), the speaker
// (monospaced, bold; green for the user's own label, cyan otherwise) and the
// text, which wraps (as ShownText: long runs broken cheaply, emoji from
// pictures, marks bounded). Everything is drawn as plain text.
class TranscriptLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // One line laid out at one width, ready to draw: its time and speaker as
    // static text (shaped once), its text laid out, at their positions, and
    // the row's height.
    struct Row
    {
        QStaticText time;
        QStaticText speaker;
        std::shared_ptr<ShownText> text;
        QPointF speakerAt;
        QPointF textAt;
        int height = 0;
    };
    std::shared_ptr<const Row> row(const QModelIndex &index, int width) const;
    Row layOut(const QModelIndex &index, qreal width) const;
    // Drops the layouts of lines the model no longer holds.
    void keepOnlyShownLines(const QAbstractItemModel &model) const;

    // Layouts of lines gone from the window kept before they are dropped: a
    // line being spoken changes with each partial result, a few a second.
    static constexpr qsizetype staleLinesKept = 16;

    // Rows by line at the rows' width: when a line arrives into a full window
    // the rows shift, but every line but the newest was laid out already.
    mutable QHash<QString, std::shared_ptr<const Row>> m_rows;
    mutable int m_rowsWidth = -1;
    // The lines' texts, kept across widths: a new width lays them out again
    // without building them again.
    mutable QHash<QString, std::shared_ptr<ShownText>> m_texts;
};
