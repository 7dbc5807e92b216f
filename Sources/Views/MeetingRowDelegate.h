#pragma once

#include "TextRowDelegate.h"

// One meeting-history row: the title on one line (elided between whole
// characters) over the saving date in a smaller, secondary text.
class MeetingRowDelegate : public TextRowDelegate
{
    Q_OBJECT

public:
    explicit MeetingRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    static QFont captionFont(const QFont &base);
};
