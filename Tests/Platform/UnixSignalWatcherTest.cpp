#include "TestEnvironment.h"
#include "UnixSignalWatcher.h"

#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The app quits in order on a termination request; when that teardown hangs,
// the user's second Ctrl+C must still end it.
TEST(UnixSignalWatcherDeathTest, TheFirstRequestReachesTheEventLoopAndTheSameRequestAgainEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UnixSignalWatcher watcher({SIGINT, SIGTERM, SIGHUP});
            if (!watcher.isValid())
                std::_Exit(2);
            int forwarded = 0;
            QObject::connect(&watcher, &UnixSignalWatcher::signalReceived, [&](int number) {
                if (number == SIGINT)
                    ++forwarded;
            });
            ::raise(SIGINT);
            if (!TestEnvironment::waitUntil([&] { return forwarded == 1; }))
                std::_Exit(3);
            // The teardown that follows stalls: nothing reads the requests any more.
            ::raise(SIGINT);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

// A logout asks every process of the session at once, and the run command
// forwards its own copy: those copies leave the quit that is under way alone.
TEST(UnixSignalWatcherDeathTest, CopiesOfTheFirstRequestFromAnotherSenderOrAsAnotherSignalAreDropped)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UnixSignalWatcher watcher({SIGINT, SIGTERM, SIGHUP});
            if (!watcher.isValid())
                std::_Exit(2);
            int forwarded = 0;
            QObject::connect(&watcher, &UnixSignalWatcher::signalReceived, [&](int) { ++forwarded; });
            ::raise(SIGTERM);
            if (!TestEnvironment::waitUntil([&] { return forwarded == 1; }))
                std::_Exit(3);
            // The same signal from another process, then another signal from this one.
            const pid_t self = ::getpid();
            const pid_t other = ::fork();
            if (other == 0) {
                ::kill(self, SIGTERM);
                ::_exit(0);
            }
            ::waitpid(other, nullptr, 0);
            ::raise(SIGHUP);
            std::_Exit(forwarded == 1 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

// How a process that catches termination requests ends when its starter (as
// the run command does) passes requests on to it after `prior` reached it
// from elsewhere, and after the grace for copies is over.
struct PassedOn
{
    const char *name;
    std::vector<int> prior;      // sent by another process, all at once
    std::vector<int> fromStarter; // passed on by the starter, late
    int endedBy;                  // 0: it keeps quitting in order
    bool watcherGone = false;     // its quit has run (the watcher is gone) when the copies come
};

// Whether the process has taken every signal sent to it so far: two of one
// kind pending at once would arrive as one. One that ended takes no more.
bool nothingPending(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("State:") && line.contains('Z'))
            return true;
        if ((line.startsWith("SigPnd:") || line.startsWith("ShdPnd:")) && line.mid(7).trimmed().toULongLong(nullptr, 16) != 0)
            return false;
    }
    return true;
}

void PrintTo(const PassedOn &passedOn, std::ostream *out)
{
    *out << passedOn.name;
}

class UnixSignalWatcherStarter : public ::testing::TestWithParam<PassedOn>
{
};

TEST_P(UnixSignalWatcherStarter, CopiesFromTheStarterNeverCutTheQuitShortWhileItsRepeatsEndIt)
{
    const PassedOn &param = GetParam();
    int ready[2];
    int step[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(step), 0);
    ASSERT_EQ(::pipe(go), 0);
    // This process starts the child, so it is the child's starter. The child
    // only catches and waits; it is a copy of this process, whose one thread
    // holds no lock, so it may also make and delete the watcher.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!UnixSignalWatcher::catchEarly({SIGINT, SIGTERM, SIGHUP}))
            ::_exit(2);
        auto *watcher = param.watcherGone ? new UnixSignalWatcher({SIGINT, SIGTERM, SIGHUP}) : nullptr;
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(3);
        if (watcher) {
            // Told once the first requests were taken: the quit runs to its
            // end, which deletes the watcher as the app's teardown does.
            if (::read(step[0], &byte, 1) != 1)
                ::_exit(5);
            delete watcher;
            if (::write(ready[1], &byte, 1) != 1)
                ::_exit(3);
        }
        ::close(go[1]);
        // Told to end once every request sent to it has been handled: a
        // signal made pending before the end of the pipe is handled before
        // read returns.
        ::_exit(::read(go[0], &byte, 1) == 0 ? 0 : 4);
    }
    bool reaped = false;
    // A failed step leaves no child behind.
    const auto reap = qScopeGuard([&] {
        if (!reaped) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    });
    ::close(ready[1]);
    ::close(go[0]);
    ::close(step[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    // The logout's own requests: from another process, at the same moment.
    if (!param.prior.empty()) {
        const pid_t sender = ::fork();
        ASSERT_GE(sender, 0);
        if (sender == 0) {
            for (int number : param.prior)
                ::kill(child, number);
            ::_exit(0);
        }
        ::waitpid(sender, nullptr, 0);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return nothingPending(child); }));
    }
    if (param.watcherGone) {
        ASSERT_EQ(::write(step[1], &byte, 1), 1);
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    }
    ::close(ready[0]);
    ::close(step[1]);
    // The starter is slow (a loaded machine): its copies come after the grace.
    if (!param.prior.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(UnixSignalWatcher::duplicateGraceMs + 200));
    for (int number : param.fromStarter) {
        ::kill(child, number);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return nothingPending(child); }));
    }
    ::close(go[1]);

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    reaped = true;
    if (param.endedBy == 0) {
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), param.endedBy);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, UnixSignalWatcherStarter,
    ::testing::Values(
        // A logout: the session's manager asks every process, the run command
        // passes its copies on late.
        PassedOn{"LoggedOutWithASlowStarter", {SIGTERM, SIGHUP}, {SIGTERM, SIGHUP}, 0},
        // The same, with the copies coming after the quit has torn the
        // watcher down, in the last moments before the process ends.
        PassedOn{"LoggedOutAndTheQuitAlmostDone", {SIGTERM, SIGHUP}, {SIGTERM, SIGHUP}, 0, true},
        // The user's second Ctrl+C then still ends it at once.
        PassedOn{"SecondCtrlCAfterTheQuitAlmostDone", {SIGINT}, {SIGINT, SIGINT}, SIGINT, true},
        // A second Ctrl+C in the run's terminal while the teardown hangs.
        PassedOn{"SecondCtrlCThroughTheStarter", {}, {SIGINT, SIGINT}, SIGINT},
        // The user's Ctrl+C on a quit that another request started and that hangs.
        PassedOn{"CtrlCAfterAnotherRequest", {SIGTERM}, {SIGINT}, SIGINT}),
    [](const ::testing::TestParamInfo<PassedOn> &info) { return std::string(info.param.name); });

} // namespace
