#include "MainLoopWatch.h"

#include <algorithm>

MainLoopWatch::MainLoopWatch(std::chrono::milliseconds tick)
{
    m_clock.start();
    if (tick < std::chrono::milliseconds(100))
        m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(tick);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] {
        m_longestGap = std::max(m_longestGap, m_clock.elapsed() - m_last);
        m_last = m_clock.elapsed();
    });
    m_ticker.start();
}

qint64 MainLoopWatch::longestGap() const
{
    return std::max(m_longestGap, m_clock.elapsed() - m_last);
}
