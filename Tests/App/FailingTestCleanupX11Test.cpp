// A test that fails, whichever way, after it put a window manager in charge
// of its display leaves no process behind and frees its output: CTest waits
// for every holder of a test's output before it goes on, so one left running
// stalls the whole run.
#include "ChildTestRun.h"
#include "X11Session.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <csignal>
#include <cstdlib>
#include <iostream>

#include <sys/wait.h>

using namespace std::chrono_literals;

// Run only as the child of the test below, which names how it fails.
TEST(DISABLED_FailsOnPurpose, AfterPuttingAWindowManagerInCharge)
{
    X11Session session;
    QString reason;
    ASSERT_TRUE(session.start(&reason)) << reason.toStdString();
    ASSERT_TRUE(session.useWindowManager(QStringLiteral("xfwm4"), &reason)) << reason.toStdString();
    std::cout << "xfwm4 is in charge" << std::endl;
    const QByteArray how = qgetenv("KELVRIN_TEST_FAIL_AS");
    if (how == "exit")
        std::_Exit(1);
    if (how == "kill")
        ::raise(SIGKILL);
    FAIL() << "on purpose";
}

TEST(FailingTestCleanup, AWindowManagerTestThatFailsLeavesNothingRunning)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xfwm4")).isEmpty())
        GTEST_SKIP() << "needs xfwm4 (scripts/setup.sh --tests installs it)";
    struct Case
    {
        const char *how;
        const char *as;
    };
    const Case cases[] = {
        {"assertion", "a failed assertion"},
        // How a sanitizer ends a process: no destructor, no exit handler.
        {"exit", "an exit without clean-up"},
        // How CTest ends a test at its timeout.
        {"kill", "SIGKILL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.as);
        const ChildTestRun::Outcome outcome
            = ChildTestRun::run(QStringLiteral("DISABLED_FailsOnPurpose.AfterPuttingAWindowManagerInCharge"),
                                {{QStringLiteral("KELVRIN_TEST_FAIL_AS"), QString::fromLatin1(c.how)}}, 90s);
        ASSERT_TRUE(outcome.ended) << outcome.output.toStdString();
        ASSERT_TRUE(outcome.output.contains("xfwm4 is in charge")) << outcome.output.toStdString();
        EXPECT_FALSE(WIFEXITED(outcome.waitStatus) && WEXITSTATUS(outcome.waitStatus) == 0);
        EXPECT_TRUE(outcome.outputClosed) << "a process the test started holds its output";
        EXPECT_TRUE(outcome.leftovers.isEmpty()) << outcome.leftovers.join(QLatin1Char('\n')).toStdString();
    }
}
