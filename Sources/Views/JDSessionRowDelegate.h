#pragma once

#include "TextRowDelegate.h"

// One saved-session row of the JD history: the title on one line, the saving
// time in a smaller secondary text with a green "Analyzed" badge when the
// session holds an analysis, and the start of the job description on at most
// two lines. The texts are the item's data under the roles below.
class JDSessionRowDelegate : public TextRowDelegate
{
    Q_OBJECT

public:
    enum Role {
        DateRole = Qt::UserRole + 1,
        AnalyzedRole,
        PreviewRole,
    };

    explicit JDSessionRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QString badgeText();

private:
    struct Fonts
    {
        QFont title;
        QFont caption;
        QFont badge;
        QFont preview;
    };
    static Fonts fonts(const QFont &base);
    // The preview on at most two lines of the width, the last elided when
    // more text follows.
    static QString preview(const QModelIndex &index, const QFont &font, qreal width);
    static qreal textWidth(const QStyleOptionViewItem &option);
};
