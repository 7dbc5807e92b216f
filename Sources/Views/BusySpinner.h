#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A small indeterminate progress spinner; it turns only while on screen.
class BusySpinner : public QWidget
{
    Q_OBJECT

public:
    BusySpinner(int size, const QColor &color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    QVariantAnimation *m_turn;
    int m_angle = 0;
};
