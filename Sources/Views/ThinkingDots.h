#pragma once

#include "ViewClock.h"

#include <QObject>

#include <memory>

// The thinking indicator's dot cycle: one, two and three dots lit, then none,
// 0.3 s each, so one cycle lasts 1.2 s. Runs only while started; stopping
// drops the pending step and puts the count back to 0.
class ThinkingDots : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds stepDuration{300};

    explicit ThinkingDots(std::shared_ptr<ViewClock> clock = ViewClock::system(), QObject *parent = nullptr);

    int dotCount() const { return m_dotCount; }
    bool isRunning() const { return m_step != nullptr; }

    // Restarts from one dot.
    void start();
    void stop();

Q_SIGNALS:
    void dotCountChanged(int count);

private:
    void advance(int next);
    void setDotCount(int count);

    std::shared_ptr<ViewClock> m_clock;
    std::shared_ptr<ViewClock::Call> m_step;
    int m_dotCount = 0;
};
