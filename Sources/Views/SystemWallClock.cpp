#include "SystemWallClock.h"

#include <QPointer>
#include <QTimer>

namespace {

class TimerCall final : public WallClock::Call
{
public:
    TimerCall(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback)
        : m_timer(new QTimer(context))
    {
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [timer = m_timer, callback = std::move(callback)] {
            // The timer goes first: the callback may start a new call on the same context.
            timer->deleteLater();
            callback();
        });
        m_timer->start(delay);
    }
    ~TimerCall() override { cancel(); }

    void cancel() override
    {
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
            m_timer = nullptr;
        }
    }

private:
    QPointer<QTimer> m_timer;
};

} // namespace

QDateTime SystemWallClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::shared_ptr<WallClock::Call> SystemWallClock::callAfter(std::chrono::milliseconds delay, QObject *context,
                                                            std::function<void()> callback)
{
    return std::make_shared<TimerCall>(delay, context, std::move(callback));
}
