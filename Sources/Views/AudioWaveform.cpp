#include "AudioWaveform.h"

#include "PlatformColors.h"
#include "SnapshotMode.h"
#include "ViewTransition.h"
#include "WaveformBars.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

AudioWaveform::AudioWaveform(QWidget *parent)
    : QWidget(parent)
    , m_sway(new QVariantAnimation(this))
    , m_shownLevel(new ViewTransition(this, std::chrono::milliseconds(150), QEasingCurve::InOutQuad, 0))
{
    setObjectName(QStringLiteral("audioWaveform"));
    setAccessibleName(QStringLiteral("Audio level"));
    setFixedSize(sizeHint());
    // 0 to 1 in 0.5 s and back, for as long as it is shown.
    m_sway->setStartValue(0.0);
    m_sway->setKeyValueAt(0.5, 1.0);
    m_sway->setEndValue(0.0);
    m_sway->setDuration(1000);
    m_sway->setLoopCount(-1);
    connect(m_sway, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_offset = value.toDouble();
        // The sway ticks at the display rate, but at a low level (silence:
        // none at all) the bars barely move: repaint only when one would
        // look different, which keeps a listening overlay from redrawing
        // sixty times a second for nothing.
        if (barsWouldChange())
            update();
    });
    connect(m_shownLevel, &ViewTransition::valueChanged, this, qOverload<>(&QWidget::update));
}

bool AudioWaveform::barsWouldChange() const
{
    if (m_paintedHeights.empty())
        return true;
    for (int index = 0; index < WaveformBars::barCount; ++index) {
        const double height = WaveformBars::barHeight(shownLevel(), index, m_offset);
        if (std::abs(height - m_paintedHeights[std::size_t(index)]) >= visibleChange)
            return true;
    }
    return false;
}

QSize AudioWaveform::sizeHint() const
{
    return {WaveformBars::barCount * 3 + (WaveformBars::barCount - 1) * 2, 16};
}

void AudioWaveform::setLevel(float level)
{
    if (level == m_level)
        return;
    m_level = level;
    // A level that is not a number has no way to ease from or to: it shows at once.
    if (std::isfinite(level) && std::isfinite(m_shownLevel->value()))
        m_shownLevel->setTarget(level);
    else
        m_shownLevel->jumpTo(level);
}

float AudioWaveform::shownLevel() const
{
    return float(m_shownLevel->value());
}

bool AudioWaveform::isAnimating() const
{
    return m_sway->state() == QAbstractAnimation::Running;
}

void AudioWaveform::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_paintedHeights.resize(WaveformBars::barCount);
    for (int index = 0; index < WaveformBars::barCount; ++index) {
        const double barHeight = WaveformBars::barHeight(shownLevel(), index, m_offset);
        m_paintedHeights[std::size_t(index)] = barHeight;
        QPainterPath bar;
        bar.addRoundedRect(QRectF(index * 5, (height() - barHeight) / 2, 3, barHeight), 1, 1);
        painter.fillPath(bar, PlatformColors::green());
    }
}

void AudioWaveform::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!SnapshotMode::isOn(this))
        m_sway->start();
}

void AudioWaveform::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_sway->stop();
    m_offset = 0;
}
