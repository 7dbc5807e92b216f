#include "TestEnvironment.h"
#include "UnixSignalWatcher.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

// The app quits in order on a termination request; when that teardown hangs,
// the user's second Ctrl+C must still end it.
TEST(UnixSignalWatcherDeathTest, TheFirstRequestReachesTheEventLoopAndASecondEndsTheProcess)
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
            ::raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}
