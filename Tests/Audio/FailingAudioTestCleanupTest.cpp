// A test that dies after it started audio servers (a PipeWire session on a
// bus of its own, a PulseAudio server with a tone playing into it) leaves none
// of them running, nor holding its output.
#include "ChildTestRun.h"
#include "TestAudioServer.h"
#include "TestPipeWireSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

using namespace std::chrono_literals;

// Run only as the child of the test below.
TEST(DISABLED_DiesOnPurpose, AfterStartingAudioServers)
{
    TestPipeWireSession session;
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(session.addDevice(QStringLiteral("speakers"), QStringLiteral("Speakers"), QStringLiteral("Audio/Sink")));
    TestAudioServer pulse;
    ASSERT_TRUE(pulse.start());
    pulse.playTone(QStringLiteral("speakers"), 440, 0.5, 60);
    std::cout << "audio servers up" << std::endl;
    // How a sanitizer ends a process: no destructor, no exit handler.
    std::_Exit(1);
}

TEST(FailingAudioTestCleanup, ATestThatDiesLeavesNoAudioServerRunning)
{
    const ChildTestRun::Outcome outcome
        = ChildTestRun::run(QStringLiteral("DISABLED_DiesOnPurpose.AfterStartingAudioServers"), {}, 60s);
    ASSERT_TRUE(outcome.ended) << outcome.output.toStdString();
    ASSERT_TRUE(outcome.output.contains("audio servers up")) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.outputClosed) << "a process the test started holds its output";
    EXPECT_TRUE(outcome.leftovers.isEmpty()) << outcome.leftovers.join(QLatin1Char('\n')).toStdString();
}
