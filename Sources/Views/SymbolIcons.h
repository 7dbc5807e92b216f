#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

// The overlay's symbols, drawn by the app itself in one table, so they look
// the same on every desktop and need no icon theme. Names follow the design's
// symbol names ("xmark.circle.fill", "doc.on.doc", ...).
class SymbolIcons
{
public:
    SymbolIcons() = delete;

    // Whether the table draws this symbol.
    static bool has(const QString &name);
    // Draws the symbol into `rect` in one colour.
    static void paint(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color);
    static QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1);
    static QIcon icon(const QString &name, int size, const QColor &color);
};
