#include "UnixSignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// One watcher per process: the handler needs globals to reach the pipe and
// the watched signals.
int g_pipe[2] = {-1, -1};
constexpr int maxWatched = 8;
int g_watched[maxWatched] = {};
int g_watchedCount = 0;

extern "C" void forwardSignal(int signalNumber)
{
    const int saved = errno;
    // Only the first request is forwarded; any later one takes the default
    // action and ends the process, even while the main thread is stuck and no
    // longer reads the pipe.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int i = 0; i < g_watchedCount; ++i)
        ::sigaction(g_watched[i], &fallback, nullptr);
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject *parent)
    : QObject(parent)
    , m_signals(signalNumbers)
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::drain);
    g_watchedCount = 0;
    for (int number : m_signals) {
        if (g_watchedCount == maxWatched)
            break;
        g_watched[g_watchedCount++] = number;
    }
    for (int number : m_signals) {
        struct sigaction action = {};
        action.sa_handler = forwardSignal;
        // Two different requests at once still forward only one.
        sigemptyset(&action.sa_mask);
        for (int other : m_signals)
            sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    if (!m_notifier)
        return;
    for (int number : m_signals)
        ::signal(number, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void UnixSignalWatcher::drain()
{
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        Q_EMIT signalReceived(byte);
}
