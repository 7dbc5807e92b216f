#include "TestEnvironment.h"
#include "UnixSignalWatcher.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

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
