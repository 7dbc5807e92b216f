#include "AudioWaveform.h"

#include "PlatformColors.h"
#include "SnapshotMode.h"
#include "WaveformBars.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

AudioWaveform::AudioWaveform(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("audioWaveform"));
    setAccessibleName(QStringLiteral("Audio level"));
    setFixedSize(sizeHint());
    m_frames.setInterval(frameInterval);
    // A frame a few milliseconds late is invisible; a coarse timer lets the
    // system batch the wake-up with others.
    m_frames.setTimerType(Qt::CoarseTimer);
    connect(&m_frames, &QTimer::timeout, this, &AudioWaveform::advance);
}

QSize AudioWaveform::sizeHint() const
{
    return {WaveformBars::barCount * 3 + (WaveformBars::barCount - 1) * 2, 16};
}

void AudioWaveform::setLevel(float level)
{
    if (level == m_level)
        return;
    // Hidden or drawing snapshots, nothing eases. A level that is not a number
    // has no way to ease from or to: it shows at once.
    if (!isVisible() || SnapshotMode::isOn(this) || !std::isfinite(level) || !std::isfinite(m_shownLevel)) {
        m_level = level;
        jumpTo(level);
        return;
    }
    const bool wasTicking = m_frames.isActive();
    // The new easing starts where the bars are at this instant.
    if (wasTicking)
        stepEasing();
    m_level = level;
    m_easingFrom = m_shownLevel;
    m_easing = true;
    m_easingClock.start();
    updateTicking();
    if (wasTicking) {
        // Levels come with the audio hand-off's own wake-up, about every
        // 100 ms: a sway frame taken now and the next one counted from here
        // let every other frame ride along with it rather than wake the
        // thread once more.
        takeFrame();
        if (m_frames.isActive())
            m_frames.start();
    }
}

void AudioWaveform::jumpTo(float level)
{
    m_easing = false;
    if (m_shownLevel != level || std::isnan(level) != std::isnan(m_shownLevel)) {
        m_shownLevel = level;
        update();
    }
    updateTicking();
}

void AudioWaveform::advance()
{
    stepEasing();
    takeFrame();
}

void AudioWaveform::stepEasing()
{
    if (m_easing) {
        const double progress = double(m_easingClock.elapsed()) / double(levelEasing.count());
        if (progress >= 1) {
            m_easing = false;
            m_shownLevel = m_level;
        } else {
            const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(progress);
            m_shownLevel = float(m_easingFrom + (double(m_level) - m_easingFrom) * eased);
        }
    }
}

void AudioWaveform::takeFrame()
{
    if (m_swaying) {
        // 0 to 1 in half a period and back.
        const auto period = swayPeriod.count();
        const double phase = double(m_swayClock.elapsed() % period) / double(period);
        m_offset = phase < 0.5 ? 2 * phase : 2 - 2 * phase;
    }
    // At a low level (silence: none at all) the bars barely move: repaint
    // only when one would look different.
    if (barsWouldChange())
        update();
    updateTicking();
}

void AudioWaveform::updateTicking()
{
    const bool moving = m_easing || (m_swaying && swayShows());
    if (moving && isVisible()) {
        if (!m_frames.isActive())
            m_frames.start();
    } else {
        m_frames.stop();
    }
}

bool AudioWaveform::swayShows() const
{
    // A bar's height sways over 12 * 0.3 * 2 pixels per unit of level; at a
    // zero level every bar is flat whatever the sway. Not a number draws full bars.
    const double swing = 7.2 * double(std::min(std::abs(m_shownLevel), 1.0f));
    return std::isnan(m_shownLevel) || swing >= visibleChange;
}

bool AudioWaveform::barsWouldChange() const
{
    if (m_paintedHeights.empty())
        return true;
    for (int index = 0; index < WaveformBars::barCount; ++index) {
        const double height = WaveformBars::barHeight(m_shownLevel, index, m_offset);
        const double painted = m_paintedHeights[std::size_t(index)];
        if (std::isnan(height) != std::isnan(painted) || std::abs(height - painted) >= visibleChange)
            return true;
    }
    return false;
}

void AudioWaveform::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_paintedHeights.resize(WaveformBars::barCount);
    // One path for the five bars: one pass of the rasteriser per frame, not five.
    QPainterPath bars;
    for (int index = 0; index < WaveformBars::barCount; ++index) {
        const double barHeight = WaveformBars::barHeight(m_shownLevel, index, m_offset);
        m_paintedHeights[std::size_t(index)] = barHeight;
        bars.addRoundedRect(QRectF(index * 5, (height() - barHeight) / 2, 3, barHeight), 1, 1);
    }
    painter.fillPath(bars, PlatformColors::green());
}

void AudioWaveform::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_swaying = !SnapshotMode::isOn(this);
    if (m_swaying)
        m_swayClock.start();
    updateTicking();
}

void AudioWaveform::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing is drawn: the sway stops and a running change ends at its level.
    m_swaying = false;
    m_offset = 0;
    if (m_easing)
        jumpTo(m_level);
    updateTicking();
}
