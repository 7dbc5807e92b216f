#include "FakeAudioSource.h"
#include "FakeRealtimeService.h"
#include "RealtimeEndpoint.h"
#include "RealtimeTranscriptionService.h"
#include "RecordingClock.h"
#include "TestEnvironment.h"
#include "TranscriptLineParts.h"
#include "TranscriptionManager.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cmath>
#include <map>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

constexpr std::int64_t Chunk = TranscriptionManager::ChunkSamples;

// System audio that says which 100 ms block it is: the first sample of block
// k encodes k, the rest is a loud tone, so the stand-in hears sound and the
// log tells every chunk apart.
float blockSample(std::int64_t offsetFromStart)
{
    const std::int64_t block = offsetFromStart / Chunk;
    const std::int64_t j = offsetFromStart % Chunk;
    if (j == 0)
        return float(block + 1000) / 32767.0f;
    return 0.5f * std::sin(float(j) * 0.05f);
}

class TranscriptFaultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.setRecording(true);
        ASSERT_TRUE(server.listen());
        const QUrl endpoint = RealtimeEndpoint::forBase(server.baseUrl());
        const RealtimeTranscriptionService::Timings timings{1000ms, 1000ms, 2000ms};
        const auto secret = []() -> QCoro::Task<QString> { co_return QStringLiteral("ek_fault"); };
        manager.setClock(std::make_shared<RecordingClock>(0.01));
        manager.setRouteProbe([] { return true; });
        manager.useRealtimeServices(std::make_shared<RealtimeTranscriptionService>(QString(), secret, endpoint, timings),
                                    std::make_shared<RealtimeTranscriptionService>(QString(), secret, endpoint, timings));
    }

    FakeRealtimeService server;
    FakeAudioSource audio;
    TranscriptionManager manager;
};

} // namespace

TEST_F(TranscriptFaultTest, DropsThroughAConversationLoseNoSegmentAndRepeatNoChunk)
{
    const QStringList said = {
        QStringLiteral("Thanks for joining today."), QStringLiteral("Let's start with your background."),
        QStringLiteral("I led security at two startups."),   QStringLiteral("How big were those teams?"),
        QStringLiteral("Eight and then twenty people."),     QStringLiteral("What did you change first?"),
        QStringLiteral("Incident response, then access."),   QStringLiteral("Great, let's talk budgets."),
    };
    for (int i = 0; i < said.size(); ++i) {
        const QStringList words = said[i].split(QLatin1Char(' '));
        FakeRealtimeService::Segment segment;
        segment.deltas = {words.first() + QLatin1Char(' '), words.mid(1).join(QLatin1Char(' '))};
        segment.transcript = said[i];
        segment.dropAfter = i == 1 || i == 3 || i == 5; // three drops in one call
        server.enqueueSegment(segment);
    }

    const std::int64_t origin = audio.end();
    manager.startTranscribing(&audio);
    // Time compressed: 100 ms of audio every 5 ms, the microphone silent.
    QTimer feeder;
    std::int64_t fed = 0;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        audio.append(Chunk, [](std::int64_t) { return 0.0f; },
                     [origin](std::int64_t i) { return blockSample(i - origin); });
        fed += Chunk;
    });
    feeder.start(5);

    ASSERT_TRUE(waitUntil([&] { return server.segmentsPlayed() == said.size() && manager.transcriptLines().size() == said.size(); }, 30s))
        << "played " << server.segmentsPlayed() << ", lines " << manager.transcriptLines().size();
    feeder.stop();

    // Every segment sent reached the transcript once, in order, under the other side's label.
    QStringList lines;
    for (const auto &line : manager.transcriptLines()) {
        const auto parts = TranscriptLineParts::parse(line);
        EXPECT_EQ(parts.speaker, QStringLiteral("Participant"));
        lines.append(parts.text);
    }
    EXPECT_EQ(lines, said);
    EXPECT_GE(server.connections().size(), 2 + 3) << "every drop was followed by a new connection";

    // The stand-in's log: the system channel's chunks come in increasing block
    // order across all connections, none twice, each one whole.
    std::map<qint16, std::int64_t> blockOfFirstSample;
    for (std::int64_t k = 0; k * Chunk < fed; ++k)
        blockOfFirstSample[RealtimeTranscriptionService::toPcm16(blockSample(k * Chunk))] = k;
    std::int64_t previous = -1;
    int systemChunks = 0;
    for (const auto &append : server.appends()) {
        ASSERT_EQ(std::int64_t(append.samples.size()), Chunk);
        const bool silent = std::all_of(append.samples.begin(), append.samples.end(), [](qint16 s) { return s == 0; });
        if (silent)
            continue; // the microphone's (silent or gated) chunks
        const auto found = blockOfFirstSample.find(append.samples[0]);
        ASSERT_NE(found, blockOfFirstSample.end());
        const std::int64_t block = found->second;
        for (std::int64_t j = 1; j < Chunk; j += 97)
            ASSERT_EQ(append.samples[std::size_t(j)], RealtimeTranscriptionService::toPcm16(blockSample(block * Chunk + j)));
        EXPECT_GT(block, previous) << "chunk repeated or out of order";
        previous = block;
        ++systemChunks;
    }
    EXPECT_GE(systemChunks, said.size());
    manager.stopTranscribing();
}
