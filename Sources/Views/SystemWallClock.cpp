#include "SystemWallClock.h"

#include "TimerCall.h"

QDateTime SystemWallClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::shared_ptr<WallClock::Call> SystemWallClock::callAfter(std::chrono::milliseconds delay, QObject *context,
                                                            std::function<void()> callback)
{
    return std::make_shared<TimerCall>(delay, context, std::move(callback));
}
