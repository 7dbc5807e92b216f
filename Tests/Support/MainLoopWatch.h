#pragma once

#include <QElapsedTimer>
#include <QTimer>

// Measures, while it lives, the longest wait between turns of the main loop:
// a 100 ms timer notes when each of its ticks arrives. A test that reads
// outside input shows with it that the loop kept turning.
class MainLoopWatch
{
public:
    MainLoopWatch();
    MainLoopWatch(const MainLoopWatch &) = delete;
    MainLoopWatch &operator=(const MainLoopWatch &) = delete;

    // Milliseconds since the watch started.
    qint64 elapsed() const { return m_clock.elapsed(); }
    // The longest wait so far, the one still running included.
    qint64 longestGap() const;

private:
    QElapsedTimer m_clock;
    QTimer m_ticker;
    qint64 m_last = 0;
    qint64 m_longestGap = 0;
};
