#include "SystemViewClock.h"

#include "TimerCall.h"

SystemViewClock::SystemViewClock()
{
    m_elapsed.start();
}

std::chrono::milliseconds SystemViewClock::now() const
{
    return std::chrono::milliseconds(m_elapsed.elapsed());
}

std::shared_ptr<ViewClock::Call> SystemViewClock::callAfter(std::chrono::milliseconds delay, QObject *context,
                                                            std::function<void()> callback)
{
    return std::make_shared<TimerCall>(delay, context, std::move(callback), Qt::PreciseTimer);
}
