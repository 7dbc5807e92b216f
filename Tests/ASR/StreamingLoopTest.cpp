#include "FakeAudioSource.h"
#include "MockError.h"
#include "MockRealtimeTranscriptionService.h"
#include "RecordingClock.h"
#include "TestEnvironment.h"
#include "TranscriptLineParts.h"
#include "TranscriptionManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

// A canned session that also keeps what it was sent, and can refuse one
// chunk while staying connected.
class RecordingSession : public MockRealtimeTranscriptionService
{
public:
    QCoro::Task<void> sendAudio(std::vector<float> samples, int sampleRate) override
    {
        // Like the real client: nothing goes out on a session that is not connected.
        if (!connectionState().isConnected()) {
            co_await MockRealtimeTranscriptionService::sendAudio(std::move(samples), sampleRate);
            throw MockError::simulatedFailure();
        }
        const bool refuse = refuseNextWhileConnected;
        refuseNextWhileConnected = false;
        const auto copy = samples;
        co_await MockRealtimeTranscriptionService::sendAudio(std::move(samples), sampleRate);
        if (refuse)
            throw MockError::simulatedFailure();
        chunks.push_back(copy);
    }

    // First sample of every accepted chunk (the test audio holds its own index).
    std::vector<std::int64_t> starts() const
    {
        std::vector<std::int64_t> result;
        for (const auto &chunk : chunks)
            result.push_back(std::int64_t(chunk.front()));
        return result;
    }

    bool refuseNextWhileConnected = false;
    std::vector<std::vector<float>> chunks;
};

float indexValue(std::int64_t i)
{
    return float(i);
}

class StreamingLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager.setClock(clock);
        manager.useRealtimeServices(mic, system);
    }

    void start()
    {
        manager.startTranscribing(&audio);
        ASSERT_TRUE(manager.isTranscribing());
    }

    // Appends audio whose samples are their own absolute indices.
    void feed(std::int64_t count) { audio.append(count, indexValue, indexValue); }

    // The reconnect waits (the transcript's 3 s idle timer left out).
    std::vector<std::chrono::milliseconds> backoffs() const
    {
        auto waits = clock->waitsAtLeast(500ms);
        std::erase(waits, 3000ms);
        return waits;
    }

    // Lets both loops run at least one more iteration.
    void letLoopsLook()
    {
        const auto seen = clock->waitsAtLeast(0ms).size();
        ASSERT_TRUE(waitUntil([&] { return clock->waitsAtLeast(0ms).size() >= seen + 4; }));
    }

    std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>(0.01);
    std::shared_ptr<RecordingSession> mic = std::make_shared<RecordingSession>();
    std::shared_ptr<RecordingSession> system = std::make_shared<RecordingSession>();
    FakeAudioSource audio;
    TranscriptionManager manager;
};

constexpr std::int64_t Chunk = TranscriptionManager::ChunkSamples;

} // namespace

TEST_F(StreamingLoopTest, StartsAtTheLiveEndAndSendsWholeContiguousChunks)
{
    feed(10 * 24000); // ten seconds captured before the run: never sent
    start();
    feed(Chunk - 1);
    feed(1);
    ASSERT_TRUE(waitUntil([&] { return mic->chunks.size() == 1 && system->chunks.size() == 1; }));
    EXPECT_EQ(mic->starts(), std::vector<std::int64_t>{240000});
    EXPECT_EQ(system->starts(), std::vector<std::int64_t>{240000});

    feed(5 * Chunk + 100);
    ASSERT_TRUE(waitUntil([&] { return mic->chunks.size() == 6 && system->chunks.size() == 6; }));
    for (auto *session : {mic.get(), system.get()}) {
        const auto starts = session->starts();
        for (std::size_t i = 0; i < starts.size(); ++i)
            EXPECT_EQ(starts[i], 240000 + std::int64_t(i) * Chunk);
        for (const auto &chunk : session->chunks) {
            ASSERT_EQ(std::int64_t(chunk.size()), Chunk);
            EXPECT_EQ(chunk.back(), chunk.front() + float(Chunk - 1));
        }
    }
    EXPECT_EQ(mic->lastSentSampleCount(), int(Chunk));
}

TEST_F(StreamingLoopTest, ClearingTheTranscriptSkipsUnsentAudio)
{
    start();
    feed(1000);
    manager.clearTranscript();
    letLoopsLook();
    const std::int64_t liveEnd = audio.end();
    feed(Chunk);
    ASSERT_TRUE(waitUntil([&] { return !mic->chunks.empty() && !system->chunks.empty(); }));
    EXPECT_EQ(mic->starts().front(), liveEnd);
    EXPECT_EQ(system->starts().front(), liveEnd);
}

TEST_F(StreamingLoopTest, FollowsTheBufferWhenItsFrontIsDroppedOrCaptureRestarts)
{
    start();
    const std::int64_t readPosition = audio.end();
    feed(10000);
    audio.dropBefore(readPosition + 5000); // before the loop gets to look
    ASSERT_TRUE(waitUntil([&] { return mic->chunks.size() == 2; }));
    EXPECT_EQ(mic->starts(), (std::vector<std::int64_t>{readPosition + 5000, readPosition + 5000 + Chunk}));

    audio.restart();
    feed(Chunk);
    ASSERT_TRUE(waitUntil([&] { return mic->chunks.size() == 3; }));
    EXPECT_EQ(mic->starts().back(), 0);
}

TEST_F(StreamingLoopTest, BleedGateSilencesTheMicrophoneFromTheSecondBleedChunk)
{
    bool speakers = true;
    manager.setRouteProbe([&speakers] { return speakers; });
    start();
    const auto quiet = [](std::int64_t) { return 0.01f; };
    const auto loud = [](std::int64_t) { return 0.3f; };
    audio.append(3 * Chunk, quiet, loud);
    ASSERT_TRUE(waitUntil([&] { return mic->chunks.size() == 3 && system->chunks.size() == 3; }));
    EXPECT_EQ(mic->chunks[0], std::vector<float>(Chunk, 0.01f));
    EXPECT_EQ(mic->chunks[1], std::vector<float>(Chunk, 0.0f));
    EXPECT_EQ(mic->chunks[2], std::vector<float>(Chunk, 0.0f));
    EXPECT_EQ(system->chunks[1], std::vector<float>(Chunk, 0.3f)) << "system audio is never gated";

    speakers = false; // headphones: nothing is bleed
    audio.append(Chunk, quiet, loud);
    ASSERT_TRUE(waitUntil([&] { return mic->chunks.size() == 4; }));
    EXPECT_EQ(mic->chunks[3], std::vector<float>(Chunk, 0.01f));
}

TEST_F(StreamingLoopTest, AChunkRefusedWhileConnectedIsDroppedWithoutReconnecting)
{
    QSignalSpy reconnecting(&manager, &TranscriptionManager::isReconnectingChanged);
    start();
    const std::int64_t first = audio.end();
    mic->refuseNextWhileConnected = true;
    feed(2 * Chunk);
    ASSERT_TRUE(waitUntil([&] { return mic->sendAudioCallCount() == 2; }));
    EXPECT_EQ(mic->starts(), std::vector<std::int64_t>{first + Chunk});
    EXPECT_EQ(mic->connectCallCount(), 1);
    EXPECT_EQ(reconnecting.count(), 0);
}

TEST_F(StreamingLoopTest, ADroppedStreamReconnectsAndStartsAFreshLiveLine)
{
    QSignalSpy reconnecting(&manager, &TranscriptionManager::isReconnectingChanged);
    start();
    mic->simulateTranscription(QStringLiteral("Hal"), QString());
    QCoreApplication::sendPostedEvents();
    const std::int64_t first = audio.end();
    mic->armSocketDrop();
    feed(Chunk);
    ASSERT_TRUE(waitUntil([&] { return mic->connectCallCount() == 2 && !manager.isReconnecting(); }));
    EXPECT_EQ(reconnecting.count(), 2);
    EXPECT_EQ(backoffs(), std::vector<std::chrono::milliseconds>{500ms});

    mic->simulateTranscription(QStringLiteral("lo"), QString());
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(manager.transcriptLines().size(), 2);
    EXPECT_EQ(TranscriptLineParts::parse(manager.transcriptLines()[1]).text, QStringLiteral("lo"));

    // The chunk that failed is not sent again; streaming goes on after it.
    feed(Chunk);
    ASSERT_TRUE(waitUntil([&] { return mic->chunks.size() == 1; }));
    EXPECT_EQ(mic->starts(), std::vector<std::int64_t>{first + Chunk});

    // A later drop starts again at round one.
    mic->armSocketDrop();
    feed(Chunk);
    ASSERT_TRUE(waitUntil([&] { return mic->connectCallCount() == 3 && !manager.isReconnecting(); }));
    EXPECT_EQ(backoffs(), (std::vector<std::chrono::milliseconds>{500ms, 500ms}));
}

TEST_F(StreamingLoopTest, MicrophoneGivesUpAfterThreeFailedRounds)
{
    start();
    mic->armSocketDrop();
    mic->setShouldFailConnect(true);
    // Each failed send after a failed round starts the next round.
    for (int round = 1; round <= 3; ++round) {
        feed(Chunk);
        ASSERT_TRUE(waitUntil([&] { return mic->connectCallCount() == 1 + 3 * round; }));
    }
    ASSERT_TRUE(waitUntil([&] { return manager.lastError().has_value(); }));
    EXPECT_EQ(*manager.lastError(),
              QStringLiteral("Live transcription unavailable — Simulated test failure. Check your connection, then stop "
                             "and start listening to reconnect."));
    EXPECT_FALSE(manager.isReconnecting());
    EXPECT_EQ(mic->connectCallCount(), 1 + 9);
    EXPECT_EQ(backoffs(), (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 1500ms, 5000ms, 500ms, 1000ms, 1500ms,
                                                                  30000ms, 500ms, 1000ms, 1500ms}));
    EXPECT_TRUE(mic->connectionState().isDisconnected());

    // The system channel streams on.
    const auto systemChunks = system->chunks.size();
    feed(Chunk);
    ASSERT_TRUE(waitUntil([&] { return system->chunks.size() == systemChunks + 1; }));
    EXPECT_TRUE(manager.isTranscribing());
}

TEST_F(StreamingLoopTest, SystemChannelGivingUpLeavesLastErrorAlone)
{
    start();
    system->armSocketDrop();
    system->setShouldFailConnect(true);
    for (int round = 1; round <= 3; ++round) {
        feed(Chunk);
        ASSERT_TRUE(waitUntil([&] { return system->connectCallCount() == 1 + 3 * round; }));
    }
    ASSERT_TRUE(waitUntil([&] { return !manager.isReconnecting() && system->connectionState().isDisconnected(); }));
    EXPECT_FALSE(manager.lastError().has_value());
    feed(Chunk);
    ASSERT_TRUE(waitUntil([&] { return mic->chunks.size() == 4; }));
}

TEST_F(StreamingLoopTest, MicrophoneConnectFailureEndsTheRunBeforeSystemAudio)
{
    mic->setShouldFailConnect(true);
    manager.startTranscribing(&audio);
    ASSERT_TRUE(waitUntil([&] { return !manager.isTranscribing(); }));
    EXPECT_EQ(manager.lastError(),
              std::optional<QString>(QStringLiteral("Live transcription unavailable — Simulated test failure. Check "
                                                    "your connection, then stop and start listening to reconnect.")));
    EXPECT_EQ(system->connectCallCount(), 0);
}

TEST_F(StreamingLoopTest, SystemConnectFailureGivesAMicrophoneOnlyRun)
{
    system->setShouldFailConnect(true);
    start();
    feed(2 * Chunk);
    ASSERT_TRUE(waitUntil([&] { return mic->chunks.size() == 2; }));
    EXPECT_EQ(system->connectCallCount(), 1);
    EXPECT_EQ(system->sendAudioCallCount(), 0);
    EXPECT_FALSE(manager.lastError().has_value());
}

TEST_F(StreamingLoopTest, AStopDuringAReconnectRoundLeavesTheNextRunAlone)
{
    start();
    mic->armSocketDrop();
    mic->setShouldFailConnect(true);
    feed(Chunk);
    ASSERT_TRUE(waitUntil([&] { return mic->connectCallCount() >= 2; }));
    manager.stopTranscribing();
    EXPECT_FALSE(manager.isReconnecting());
    mic->setShouldFailConnect(false);
    start();
    const int disconnects = mic->disconnectCallCount();
    const int connects = mic->connectCallCount();
    // Enough time for the old round's remaining waits and attempts.
    feed(Chunk);
    ASSERT_TRUE(waitUntil([&] { return mic->chunks.size() == 1; }));
    const auto sentBefore = mic->sendAudioCallCount();
    ASSERT_TRUE(waitUntil([&] { return clock->waitsAtLeast(0ms).size() > 200; }));
    feed(Chunk);
    ASSERT_TRUE(waitUntil([&] { return mic->sendAudioCallCount() == sentBefore + 1; }));
    EXPECT_EQ(mic->disconnectCallCount(), disconnects);
    EXPECT_EQ(mic->connectCallCount(), connects);
    EXPECT_TRUE(mic->connectionState().isConnected());
    EXPECT_FALSE(manager.lastError().has_value());
}

TEST_F(StreamingLoopTest, ASystemReconnectClosesOnlyTheOtherSidesLiveLine)
{
    start();
    const auto say = [](RecordingSession &session, const QString &text) {
        session.simulateTranscription(text, QString());
        QCoreApplication::sendPostedEvents();
    };
    say(*system, QStringLiteral("They"));
    say(*mic, QStringLiteral("I"));
    system->armSocketDrop();
    feed(Chunk);
    ASSERT_TRUE(waitUntil([&] { return system->connectCallCount() == 2 && !manager.isReconnecting(); }));
    say(*system, QStringLiteral(" said"));
    say(*mic, QStringLiteral(" agree"));
    QStringList texts;
    for (const auto &line : manager.transcriptLines())
        texts.append(TranscriptLineParts::parse(line).speaker + QLatin1Char(':') + TranscriptLineParts::parse(line).text);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Participant:They"), QStringLiteral("Me:I agree"),
                                  QStringLiteral("Participant:said")}));
}
