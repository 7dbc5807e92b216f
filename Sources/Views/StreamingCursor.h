#pragma once

#include <QWidget>

class QVariantAnimation;

// The caret shown beside advice while it streams: a 2 × 20 white bar that
// fades out and in, 0.3 s each way, only while it is on screen.
class StreamingCursor : public QWidget
{
    Q_OBJECT

public:
    explicit StreamingCursor(QWidget *parent = nullptr);

    bool isAnimating() const;
    QSize sizeHint() const override { return {2, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_blink;
    qreal m_opacity = 1;
};
