#pragma once

#include <QWidget>

#include <vector>

class QVariantAnimation;
class ViewTransition;

// Five small green bars whose heights follow an audio level and sway while on
// screen; the sway stops while the widget or its window is hidden.
class AudioWaveform : public QWidget
{
    Q_OBJECT

public:
    explicit AudioWaveform(QWidget *parent = nullptr);

    float level() const { return m_level; }
    void setLevel(float level);
    // The level the bars show now, easing to each new level.
    float shownLevel() const;
    double animationOffset() const { return m_offset; }
    bool isAnimating() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // A quarter pixel: the least height change antialiasing shows.
    static constexpr double visibleChange = 0.25;

    bool barsWouldChange() const;

    QVariantAnimation *m_sway;
    ViewTransition *m_shownLevel;
    std::vector<double> m_paintedHeights;
    float m_level = 0;
    double m_offset = 0;
};
