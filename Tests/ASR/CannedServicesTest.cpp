#include "MockAdvisoryService.h"
#include "MockError.h"
#include "MockRealtimeTranscriptionService.h"
#include "MockTranscriptionService.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

using TestEnvironment::runTask;

// The canned doubles keep the promises the other tests rely on.

TEST(CannedServices, RealtimeDoubleCountsFailsAndDropsAsTold)
{
    MockRealtimeTranscriptionService session;
    session.setShouldFailConnect(true);
    EXPECT_THROW(runTask(session.connect()), MockError);
    EXPECT_TRUE(session.connectionState().isDisconnected());
    EXPECT_EQ(session.connectCallCount(), 1);

    session.setShouldFailConnect(false);
    runTask(session.connect());
    session.armSocketDrop();
    EXPECT_THROW(runTask(session.sendAudio(std::vector<float>(5), 24000)), MockError);
    EXPECT_EQ(session.connectionState(), RealtimeConnectionState::error(QStringLiteral("simulated socket drop")));
    runTask(session.sendAudio(std::vector<float>(7), 24000));
    EXPECT_EQ(session.sendAudioCallCount(), 2);
    EXPECT_EQ(session.lastSentSampleCount(), 7);
}

TEST(CannedServices, FailingServicesStillCountAndRemember)
{
    MockTranscriptionService transcription;
    transcription.setFailure(true);
    try {
        runTask(transcription.transcribe(QByteArray("wav"), QStringLiteral("prompt")));
        ADD_FAILURE() << "no failure";
    } catch (const MockError &error) {
        EXPECT_EQ(error.description(), QStringLiteral("Simulated test failure"));
    }
    EXPECT_EQ(transcription.getCallCount(), 1);

    MockAdvisoryService advice;
    advice.shouldFail = true;
    const AdvisoryContext context(QStringLiteral("[1] [Participant] Hi"), std::nullopt, DepthLevel::executive,
                                  AdvisoryMode::realtime, CoachingPreset::general());
    EXPECT_THROW(runTask(advice.generateAdvisory(context)), MockError);
    EXPECT_EQ(advice.callCount, 1);
    ASSERT_TRUE(advice.lastContext.has_value());
    EXPECT_EQ(advice.lastContext->transcript, context.transcript);
    EXPECT_EQ(runTask(advice.analyzeJDStructured(QString())).predictedQuestions.size(), 2);
    EXPECT_EQ(advice.callCount, 1);
}
