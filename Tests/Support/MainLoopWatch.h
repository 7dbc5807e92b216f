#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>

// Measures, while it lives, the longest wait between turns of the main loop:
// a timer (every 100 ms unless told) notes when each of its ticks arrives. A
// test that reads outside input shows with it that the loop kept turning; with
// a short tick, the longest gap is about the longest an event (a hot key)
// waited for the loop.
class MainLoopWatch
{
public:
    explicit MainLoopWatch(std::chrono::milliseconds tick = std::chrono::milliseconds(100));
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
