#include "MainLoopWatch.h"

#include <algorithm>

MainLoopWatch::MainLoopWatch()
{
    m_clock.start();
    m_ticker.setInterval(100);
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
