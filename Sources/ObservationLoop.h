#pragma once

#include <QObject>

#include <functional>

// Carries changes of observable properties to an object that does not redraw
// by itself. The first change after arming schedules the action for a later
// turn of the event loop; changes until the action runs are not seen one by
// one, so quick changes lead to one action on the latest values. The loop is
// disarmed while its action runs and re-armed right after it.
class ObservationLoop : public QObject
{
    Q_OBJECT

public:
    explicit ObservationLoop(std::function<void()> action, QObject *parent = nullptr);

    // Watches one change signal of `sender` (the loop ends with either object).
    template<typename Sender, typename Signal>
    void watch(const Sender *sender, Signal signal)
    {
        connect(sender, signal, this, &ObservationLoop::noteChange);
    }

    bool isArmed() const { return m_armed; }
    int actionCount() const { return m_actionCount; }

private:
    void noteChange();
    void run();

    std::function<void()> m_action;
    bool m_armed = true;
    int m_actionCount = 0;
};
