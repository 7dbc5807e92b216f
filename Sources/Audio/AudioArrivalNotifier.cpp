#include "AudioArrivalNotifier.h"

#include "ThreadWakeup.h"

AudioArrivalNotifier::AudioArrivalNotifier(QObject *parent)
    : QObject(parent)
    , m_wakeup(new ThreadWakeup(this))
{
    connect(m_wakeup, &ThreadWakeup::woken, this, &AudioArrivalNotifier::deliver);
}

void AudioArrivalNotifier::notify(AudioChannel channel) noexcept
{
    const bool mic = channel == AudioChannel::Microphone;
    std::atomic<bool> &pending = mic ? m_micPending : m_systemPending;
    const std::atomic<bool> &other = mic ? m_systemPending : m_micPending;
    // Both channels deliver a block every 100 ms, each on its own beat. A
    // block waits for the other channel's next one (or its own next one, when
    // the other channel is quiet), so one wake-up carries a block of each:
    // half the wake-ups, for at most one block of delay.
    const bool alreadyPending = pending.exchange(true, std::memory_order_acq_rel);
    if (alreadyPending || other.load(std::memory_order_acquire))
        m_wakeup->wake();
}

void AudioArrivalNotifier::deliver()
{
    if (m_micPending.exchange(false, std::memory_order_acq_rel))
        Q_EMIT arrived(AudioChannel::Microphone);
    if (m_systemPending.exchange(false, std::memory_order_acq_rel))
        Q_EMIT arrived(AudioChannel::System);
}
