#include "ThreadWakeup.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

ThreadWakeup::ThreadWakeup(QObject *parent)
    : QObject(parent)
    , m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        std::uint64_t count = 0;
        while (::read(m_fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
        }
        Q_EMIT woken();
    });
}

ThreadWakeup::~ThreadWakeup()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void ThreadWakeup::wake() noexcept
{
    if (m_fd < 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof one);
}
