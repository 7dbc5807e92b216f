#include "ThinkingDots.h"

ThinkingDots::ThinkingDots(std::shared_ptr<ViewClock> clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{
}

void ThinkingDots::start()
{
    stop();
    advance(1);
}

void ThinkingDots::stop()
{
    if (m_step) {
        m_step->cancel();
        m_step.reset();
    }
    setDotCount(0);
}

void ThinkingDots::advance(int next)
{
    setDotCount(next);
    m_step = m_clock->callAfter(stepDuration, this, [this, next] { advance((next + 1) % 4); });
}

void ThinkingDots::setDotCount(int count)
{
    if (count == m_dotCount)
        return;
    m_dotCount = count;
    Q_EMIT dotCountChanged(count);
}
