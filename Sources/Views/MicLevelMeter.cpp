#include "MicLevelMeter.h"

#include "MicLevelMeterScale.h"
#include "PlatformColors.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kHeight = 10;
constexpr qreal kRadius = 4;

} // namespace

MicLevelMeter::MicLevelMeter(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Microphone input level"));
}

void MicLevelMeter::setLevel(float level)
{
    // NaN never equals itself: compare the drawn form instead.
    if (barWidth() == MicLevelMeterScale::barWidth(level, width()) && isActive() == MicLevelMeterScale::isActive(level)) {
        m_level = level;
        return;
    }
    m_level = level;
    update();
}

int MicLevelMeter::barWidth() const
{
    return MicLevelMeterScale::barWidth(m_level, width());
}

bool MicLevelMeter::isActive() const
{
    return MicLevelMeterScale::isActive(m_level);
}

QSize MicLevelMeter::sizeHint() const
{
    return {200, kHeight};
}

void MicLevelMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    painter.setBrush(PlatformColors::withOpacity(secondary, 0.15));
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.setBrush(isActive() ? PlatformColors::green() : PlatformColors::withOpacity(secondary, 0.35));
    painter.drawRoundedRect(QRectF(0, 0, barWidth(), height()), kRadius, kRadius);
}
