#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <vector>

// Five small green bars whose heights follow an audio level and sway while on
// screen; the sway stops while the widget or its window is hidden.
//
// The bars draw on their own frame clock at a modest fixed rate rather than
// the display rate, and only while they can move: at a settled level too low
// for the sway to move a bar visibly (silence: flat bars), no timer runs. A
// level handed in while the bars move sets the target the following frames
// ease towards, takes a sway frame at once and restarts the frame interval,
// so frames share the wake-ups that bring the levels.
class AudioWaveform : public QWidget
{
    Q_OBJECT

public:
    // The frame rate of the sway and of the level easing: 20 frames a second
    // moves a bar at most a pixel a frame.
    static constexpr std::chrono::milliseconds frameInterval{50};

    explicit AudioWaveform(QWidget *parent = nullptr);

    float level() const { return m_level; }
    void setLevel(float level);
    // The level the bars show now, easing to each new level.
    float shownLevel() const { return m_shownLevel; }
    double animationOffset() const { return m_offset; }
    // Whether the bars sway: on screen and not drawing snapshots. The frame
    // clock itself ticks only while the sway or the easing shows.
    bool isAnimating() const { return m_swaying; }
    // Whether the frame clock ticks.
    bool isTicking() const { return m_frames.isActive(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // A quarter pixel: the least height change antialiasing shows.
    static constexpr double visibleChange = 0.25;
    static constexpr std::chrono::milliseconds levelEasing{150};
    static constexpr std::chrono::milliseconds swayPeriod{1000};

    void advance();
    // The shown level at this instant of a running easing.
    void stepEasing();
    // The sway's next position, drawn when a bar would look different.
    void takeFrame();
    bool swayShows() const;
    void updateTicking();
    void jumpTo(float level);
    bool barsWouldChange() const;

    QTimer m_frames;
    QElapsedTimer m_swayClock;
    QElapsedTimer m_easingClock;
    std::vector<double> m_paintedHeights;
    float m_level = 0;
    float m_shownLevel = 0;
    float m_easingFrom = 0;
    bool m_easing = false;
    bool m_swaying = false;
    double m_offset = 0;
};
