#pragma once

#include <QColor>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

// Small building blocks of the settings and onboarding pages, in the
// desktop's own palette (unlike the overlay's dark one). Every label shows
// plain text.
class SheetStyle
{
public:
    SheetStyle() = delete;

    static QColor secondary(const QWidget *widget);
    static QLabel *title(const QString &text, QWidget *parent);
    static QLabel *headline(const QString &text, QWidget *parent);
    // Wrapping caption text; the secondary colour unless `color` is valid.
    static QLabel *caption(const QString &text, QWidget *parent, const QColor &color = QColor());
    static QLabel *symbol(const QString &name, int size, const QColor &color, QWidget *parent);
    static void setSymbol(QLabel *label, const QString &name, int size, const QColor &color);
    // An 8 x 8 filled circle.
    static QLabel *dot(QWidget *parent);
    static void setDotColor(QLabel *dot, const QColor &color);
    static QFrame *divider(QWidget *parent);
    // A flat, link-coloured button.
    static QPushButton *link(const QString &text, QWidget *parent);
};
