#include "StreamBatcher.h"

#include <QObject>
#include <QTimer>

StreamBatcher::Scheduler::~Scheduler() = default;

namespace {

class TimerScheduler final : public StreamBatcher::Scheduler
{
public:
    std::shared_ptr<void> after(std::chrono::milliseconds delay, std::function<void()> tick) override
    {
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [tick = std::move(tick)] { tick(); });
        timer->start(delay);
        // Dropping the handle stops the timer; deleteLater, since the handle
        // may be dropped from inside the timer's own tick.
        return std::shared_ptr<void>(timer, [](void *object) {
            auto *t = static_cast<QTimer *>(object);
            t->stop();
            t->deleteLater();
        });
    }
};

} // namespace

std::shared_ptr<StreamBatcher::Scheduler> StreamBatcher::timerScheduler()
{
    return std::make_shared<TimerScheduler>();
}

StreamBatcher::StreamBatcher(std::function<void(const QString &)> onFlush, std::chrono::milliseconds interval,
                             std::shared_ptr<Scheduler> scheduler)
    : m_interval(interval)
    , m_scheduler(scheduler ? std::move(scheduler) : timerScheduler())
    , m_onFlush(std::move(onFlush))
    , m_self(std::make_shared<StreamBatcher *>(this))
{
}

StreamBatcher::~StreamBatcher()
{
    *m_self = nullptr;
}

void StreamBatcher::append(const QString &chunk)
{
    if (m_isFinished || chunk.isEmpty())
        return;
    m_pending += chunk;
    if (m_tick)
        return; // the running burst delivers it at its next tick
    flushPending();
    // The delivery may have finished or cancelled the batcher.
    if (!m_isFinished && !m_tick)
        scheduleTick();
}

void StreamBatcher::finish()
{
    if (m_isFinished)
        return;
    m_isFinished = true;
    m_tick.reset();
    flushPending();
}

void StreamBatcher::cancel()
{
    m_isFinished = true;
    m_tick.reset();
    m_pending.clear();
}

void StreamBatcher::flushPending()
{
    if (m_pending.isEmpty())
        return;
    QString text;
    text.swap(m_pending);
    if (m_onFlush)
        m_onFlush(text);
}

void StreamBatcher::scheduleTick()
{
    std::weak_ptr<StreamBatcher *> self = m_self;
    m_tick = m_scheduler->after(m_interval, [self] {
        if (auto alive = self.lock(); alive && *alive)
            (*alive)->onTick();
    });
}

void StreamBatcher::onTick()
{
    // Keep the firing handle alive until this tick returns.
    auto firing = std::move(m_tick);
    if (m_isFinished || m_pending.isEmpty())
        return; // a whole interval without text ends the burst
    flushPending();
    if (!m_isFinished && !m_tick)
        scheduleTick();
}
