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
    std::atomic<bool> &pending = channel == AudioChannel::Microphone ? m_micPending : m_systemPending;
    // Only the first block since the last delivery needs to wake the thread.
    if (!pending.exchange(true, std::memory_order_acq_rel))
        m_wakeup->wake();
}

void AudioArrivalNotifier::deliver()
{
    if (m_micPending.exchange(false, std::memory_order_acq_rel))
        Q_EMIT arrived(AudioChannel::Microphone);
    if (m_systemPending.exchange(false, std::memory_order_acq_rel))
        Q_EMIT arrived(AudioChannel::System);
}
