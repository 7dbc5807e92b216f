#include "AudioArrivalNotifier.h"

#include "ThreadWakeup.h"

#include <algorithm>

AudioArrivalNotifier::AudioArrivalNotifier(QObject *parent)
    : AudioArrivalNotifier(1, parent)
{
}

AudioArrivalNotifier::AudioArrivalNotifier(std::int64_t periodFrames, QObject *parent)
    : QObject(parent)
    , m_periodFrames(std::max<std::int64_t>(periodFrames, 1))
    , m_wakeup(new ThreadWakeup(this))
{
    connect(m_wakeup, &ThreadWakeup::woken, this, &AudioArrivalNotifier::deliver);
}

void AudioArrivalNotifier::notify(AudioChannel channel) noexcept
{
    notify(channel, m_periodFrames);
}

void AudioArrivalNotifier::notify(AudioChannel channel, std::int64_t frames) noexcept
{
    if (frames <= 0)
        return;
    const bool mic = channel == AudioChannel::Microphone;
    std::atomic<std::int64_t> &pending = mic ? m_micFrames : m_systemFrames;
    const std::atomic<std::int64_t> &other = mic ? m_systemFrames : m_micFrames;
    // Both channels deliver a period every 100 ms, each on its own beat and
    // often in several smaller blocks. A channel's period waits for the other
    // channel's (or its own next one, when the other channel is quiet), so one
    // wake-up carries a period of each: no wake-up for part of a period, half
    // the wake-ups for whole ones, for at most one period of delay.
    const std::int64_t now = pending.fetch_add(frames, std::memory_order_acq_rel) + frames;
    if (now < m_periodFrames)
        return;
    if (now >= 2 * m_periodFrames || other.load(std::memory_order_acquire) >= m_periodFrames)
        m_wakeup->wake();
}

void AudioArrivalNotifier::deliver()
{
    if (m_micFrames.exchange(0, std::memory_order_acq_rel) > 0)
        Q_EMIT arrived(AudioChannel::Microphone);
    if (m_systemFrames.exchange(0, std::memory_order_acq_rel) > 0)
        Q_EMIT arrived(AudioChannel::System);
}
