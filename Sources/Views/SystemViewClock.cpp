#include "SystemViewClock.h"

#include <QPointer>
#include <QTimer>

namespace {

class TimerCall final : public ViewClock::Call
{
public:
    TimerCall(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback)
        : m_timer(new QTimer(context))
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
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
    bool isPending() const override { return m_timer && m_timer->isActive(); }

private:
    QPointer<QTimer> m_timer;
};

} // namespace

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
    return std::make_shared<TimerCall>(delay, context, std::move(callback));
}
