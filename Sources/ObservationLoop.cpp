#include "ObservationLoop.h"

ObservationLoop::ObservationLoop(std::function<void()> action, QObject *parent)
    : QObject(parent)
    , m_action(std::move(action))
{
}

void ObservationLoop::noteChange()
{
    if (!m_armed)
        return;
    m_armed = false;
    QMetaObject::invokeMethod(this, &ObservationLoop::run, Qt::QueuedConnection);
}

void ObservationLoop::run()
{
    ++m_actionCount;
    if (m_action)
        m_action();
    m_armed = true;
}
