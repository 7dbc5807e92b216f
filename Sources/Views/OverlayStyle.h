#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QScrollBar;
class QWidget;

// Small helpers the overlay's widgets share: colours as style-sheet text,
// fonts by size and weight, and labels that always show plain text.
class OverlayStyle
{
public:
    OverlayStyle() = delete;

    // The corner radius of the expanded panel's rounded face.
    static constexpr int panelCornerRadius = 16;

    static QString rgba(const QColor &color);
    static QColor white(qreal opacity);
    static QFont font(qreal pointSize, QFont::Weight weight = QFont::Normal);
    static QFont monospaceFont(qreal pointSize, QFont::Weight weight = QFont::Normal);

    // A label that never interprets its text as rich text.
    static QLabel *plainLabel(const QString &text, qreal pointSize, const QColor &color,
                              QFont::Weight weight = QFont::Normal, QWidget *parent = nullptr);
    static void setLabelColor(QLabel *label, const QColor &color);
    // A key combination drawn as a small rounded keycap.
    static QLabel *keycapLabel(const QString &text, qreal pointSize, const QColor &color, int horizontalPadding,
                               int verticalPadding, int radius, QWidget *parent = nullptr);
    // A slim scroll bar for the dark panel: text that scrolls shows by it
    // that it goes on.
    static void styleScrollBar(QScrollBar *bar);
    // A tooltip that shows outside text literally (Qt would guess rich text).
    static QString plainToolTip(const QString &text);
};
