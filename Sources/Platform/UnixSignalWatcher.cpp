#include "UnixSignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// One set of handlers per process: the handler needs globals to reach the
// pipe and the watched signals.
int g_pipe[2] = {-1, -1};
constexpr int maxWatched = 8;
int g_watched[maxWatched] = {};
int g_watchedCount = 0;

// The first request: which signal, from whom, and when. Written by the
// handler only, which runs with every watched signal blocked.
volatile sig_atomic_t g_firstNumber = 0;
volatile sig_atomic_t g_firstSender = 0;
timespec g_firstTime = {};

// The process that started this one, and which kinds of request it has
// passed on (one bit per signal number) and which came from elsewhere.
volatile sig_atomic_t g_starter = 0;
volatile sig_atomic_t g_fromStarter = 0;
volatile sig_atomic_t g_fromOthers = 0;

qint64 millisecondsSince(const timespec &then)
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec - then.tv_sec) * 1000 + (now.tv_nsec - then.tv_nsec) / 1'000'000;
}

sig_atomic_t bitOf(int signalNumber)
{
    return signalNumber > 0 && signalNumber < 31 ? sig_atomic_t(1) << signalNumber : 0;
}

// Whether a request after the first is part of the one being carried out.
bool isCopy(int signalNumber, sig_atomic_t sender)
{
    const sig_atomic_t bit = bitOf(signalNumber);
    if (sender != 0 && sender == g_starter) {
        // The starter passes on what it gets itself. Whatever it passes twice
        // is asked for twice (the user's second Ctrl+C in its terminal); a
        // kind that already came from elsewhere is the same request sent to
        // both at once (a logout), however late the starter gets to it.
        const bool repeated = (g_fromStarter & bit) != 0;
        g_fromStarter = g_fromStarter | bit;
        if (repeated)
            return false;
        if ((g_fromOthers & bit) != 0)
            return true;
    } else {
        g_fromOthers = g_fromOthers | bit;
    }
    return (signalNumber != g_firstNumber || sender != g_firstSender)
        && millisecondsSince(g_firstTime) < UnixSignalWatcher::duplicateGraceMs;
}

extern "C" void onSignal(int signalNumber, siginfo_t *info, void *)
{
    const int saved = errno;
    const sig_atomic_t sender = info ? sig_atomic_t(info->si_pid) : 0;
    if (g_firstNumber == 0) {
        g_firstNumber = signalNumber;
        g_firstSender = sender;
        if (sender != 0 && sender == g_starter)
            g_fromStarter = bitOf(signalNumber);
        else
            g_fromOthers = bitOf(signalNumber);
        ::clock_gettime(CLOCK_MONOTONIC, &g_firstTime);
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    } else if (isCopy(signalNumber, sender)) {
        // Another copy of the request that is being carried out.
    } else {
        // A request again: end now, even while the main thread is stuck and no
        // longer reads the pipe. The signal is blocked while this handler
        // runs, so it takes its default action as the handler returns.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        for (int i = 0; i < g_watchedCount; ++i)
            ::sigaction(g_watched[i], &fallback, nullptr);
        ::raise(signalNumber);
    }
    errno = saved;
}

} // namespace

bool UnixSignalWatcher::catchEarly(std::initializer_list<int> signalNumbers)
{
    if (g_pipe[0] >= 0)
        return true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    g_watchedCount = 0;
    g_firstNumber = 0;
    g_fromStarter = 0;
    g_fromOthers = 0;
    g_starter = sig_atomic_t(::getppid());
    sigset_t watched;
    sigemptyset(&watched);
    for (int number : signalNumbers) {
        if (g_watchedCount == maxWatched)
            break;
        // What the starter asked to ignore (nohup's hang-up) stays ignored;
        // only a background job's ignored Ctrl+C is taken back.
        struct sigaction current = {};
        if (number != SIGINT && ::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        g_watched[g_watchedCount++] = number;
        sigaddset(&watched, number);
    }
    for (int i = 0; i < g_watchedCount; ++i) {
        struct sigaction action = {};
        action.sa_sigaction = onSignal;
        // Two different requests at once are handled one after the other.
        action.sa_mask = watched;
        action.sa_flags = SA_RESTART | SA_SIGINFO;
        ::sigaction(g_watched[i], &action, nullptr);
    }
    // A starter may also have blocked them; a request kept pending meanwhile
    // arrives now.
    ::sigprocmask(SIG_UNBLOCK, &watched, nullptr);
    return true;
}

UnixSignalWatcher::UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject *parent)
    : QObject(parent)
{
    if (!catchEarly(signalNumbers))
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::drain);
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    if (!m_notifier)
        return;
    // Once a request is being carried out, the handler stays to the end of the
    // process: copies of the request that come late (a loaded machine's run
    // command passes its own on after the teardown) are still dropped, and the
    // same request again still ends the process. It never writes to the
    // closed pipe, since only the first request does.
    if (g_firstNumber == 0) {
        for (int i = 0; i < g_watchedCount; ++i)
            ::signal(g_watched[i], SIG_DFL);
    }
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
