#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// One symbol of the table in SymbolIcons, drawn when the widget paints. Many
// of the overlay's symbols sit in chips that stay hidden for a whole call (the
// salary figure, a depth suggestion): drawn at paint time they cost nothing
// until shown, where a label's pixmap is drawn as the label is built (and one
// symbol is a glyph, which brings up the font engine before the panel shows).
class SymbolLabel : public QWidget
{
    Q_OBJECT

public:
    SymbolLabel(const QString &name, int size, const QColor &color, QWidget *parent = nullptr);

    QString symbolName() const { return m_name; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_size;
    QColor m_color;
};
