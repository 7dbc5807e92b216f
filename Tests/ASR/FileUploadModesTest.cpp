#include "FakeAudioSource.h"
#include "StandInServices.h"
#include "SystemTranscriptionClock.h"
#include "TestEnvironment.h"
#include "TranscriptLineParts.h"
#include "TranscriptionManager.h"
#include "VirtualClock.h"
#include "WhisperAPIService.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

float tone(std::int64_t i)
{
    return 0.1f * std::sin(float(i) * 0.05f);
}

float silent(std::int64_t)
{
    return 0.0f;
}

std::vector<float> frameOf(float level, int samples = TranscriptionManager::VadFrameSamples)
{
    return std::vector<float>(std::size_t(samples), level);
}

QStringList texts(const TranscriptionManager &manager)
{
    QStringList out;
    for (const QString &line : manager.transcriptLines())
        out << TranscriptLineParts::parse(line).text;
    return out;
}

QStringList speakers(const TranscriptionManager &manager)
{
    QStringList out;
    for (const QString &line : manager.transcriptLines())
        out << TranscriptLineParts::parse(line).speaker;
    return out;
}

// The file-upload modes with the stand-in as their file service; the loops'
// polls wait on a clock the test moves.
class FileUploadModesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services.setRecording(true);
        ASSERT_TRUE(services.listen());
        manager.setClock(clock);
        manager.setApiKey(FakeOpenAIService::defaultApiKey());
        manager.setFallbackService(std::make_shared<WhisperAPIService>(FakeOpenAIService::defaultApiKey(),
                                                                       services.baseUrl(),
                                                                       std::make_shared<SystemTranscriptionClock>()));
    }

    void start(TranscriptionManager::TranscriptionMode mode)
    {
        manager.setTranscriptionMode(mode);
        manager.startTranscribing(&audio);
        ASSERT_TRUE(manager.isTranscribing());
    }
    void poll(std::chrono::milliseconds step)
    {
        clock->advance(step);
        QCoreApplication::processEvents();
    }
    // Uploads answered by the stand-in, and uploads that reached it (answered or not).
    int uploads() const { return int(services.openAI()->uploads().size()); }
    int requestsArrived() const
    {
        return int(services.server()->requestsTo(FakeOpenAIService::transcriptionsPath()).size());
    }
    void delayUploads(std::chrono::milliseconds delay)
    {
        services.server()->setResponseDelay("POST", FakeOpenAIService::transcriptionsPath(), delay);
    }
    // Samples of the WAV file of one upload (16 kHz, 16-bit).
    qsizetype uploadedSamples(int i) const { return (services.openAI()->uploads()[i].file.size() - 44) / 2; }

    StandInServices services;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    FakeAudioSource audio;
    TranscriptionManager manager;
    const QString me = manager.selfSpeakerLabel();
};

} // namespace

TEST_F(FileUploadModesTest, ChunkedWindowsUploadOnlyChannelsWithSound)
{
    services.openAI()->enqueueTranscript(QStringLiteral("We should review the budget"));
    audio.append(47999, tone, silent); // held before the run: the loop starts at the oldest audio
    start(TranscriptionManager::TranscriptionMode::Batch);
    poll(200ms);
    EXPECT_EQ(uploads(), 0);
    audio.append(1, tone, silent);
    poll(200ms);
    ASSERT_TRUE(waitUntil([&] { return manager.transcriptLines().size() == 1; }));
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(uploadedSamples(0), 32000);
    EXPECT_EQ(services.openAI()->uploads()[0].field(QStringLiteral("prompt")), manager.asrContextHint().toUtf8());
    EXPECT_EQ(speakers(manager), QStringList{me});

    // A silent window costs nothing; a window with sound on the system
    // channel only uploads that channel.
    audio.append(48000, silent, silent);
    poll(200ms);
    services.openAI()->enqueueTranscript(QStringLiteral("Which vendors are in scope?"));
    audio.append(48000, silent, tone);
    poll(200ms);
    ASSERT_TRUE(waitUntil([&] { return manager.transcriptLines().size() == 2; }));
    EXPECT_EQ(uploads(), 2);
    EXPECT_EQ(speakers(manager), (QStringList{me, QStringLiteral("Participant")}));
    // The next prompt carries what was said.
    EXPECT_TRUE(manager.whisperPrompt().endsWith(
        QStringLiteral(" Previous transcript: We should review the budget Which vendors are in scope?")));
}

TEST_F(FileUploadModesTest, ChunkedWindowInFlightIsDroppedByAClearAndKeptByAStop)
{
    start(TranscriptionManager::TranscriptionMode::Batch);
    delayUploads(300ms);
    services.openAI()->enqueueTranscript(QStringLiteral("Words from before the clear"));
    audio.append(48000, tone, silent);
    poll(200ms);
    ASSERT_TRUE(waitUntil([&] { return requestsArrived() == 1; }));
    manager.clearTranscript();
    audio.append(24000, tone, silent); // backlog when the loop notices the clear: skipped
    // The reply comes after the clear and writes nothing; the loop then waits
    // at the live end (beside the transcript's idle timer).
    ASSERT_TRUE(waitUntil([&] { return uploads() == 1 && clock->sleepers() == 2; }));
    EXPECT_TRUE(manager.transcriptLines().isEmpty());
    EXPECT_TRUE(manager.rollingContext().isEmpty());
    audio.append(48000, silent, silent);
    poll(200ms);
    EXPECT_EQ(requestsArrived(), 1);

    services.openAI()->enqueueTranscript(QStringLiteral("Words from after the clear"));
    audio.append(48000, tone, silent);
    poll(200ms);
    ASSERT_TRUE(waitUntil([&] { return requestsArrived() == 2; }));
    manager.stopTranscribing();
    ASSERT_TRUE(waitUntil([&] { return manager.transcriptLines().size() == 1; }));
    EXPECT_EQ(texts(manager), QStringList{QStringLiteral("Words from after the clear")});
}

TEST_F(FileUploadModesTest, ChunkedRunEndsAtTheFirstSoundWithoutAFileService)
{
    manager.setFallbackService(nullptr);
    start(TranscriptionManager::TranscriptionMode::Batch);
    audio.append(48000, silent, silent);
    poll(200ms);
    EXPECT_TRUE(manager.isTranscribing());
    audio.append(48000, tone, tone);
    poll(200ms);
    ASSERT_TRUE(waitUntil([&] { return !manager.isTranscribing(); }));
}

TEST_F(FileUploadModesTest, VoiceActivitySegmentTable)
{
    struct Case {
        const char *name;
        std::vector<int> frames; // 1 speech, 0 silence
        std::vector<qsizetype> uploadedSegments; // 24 kHz sample counts
    };
    std::vector<int> continuous(201, 1);
    const Case cases[] = {
        {"four speech frames then silence open nothing", {1, 1, 1, 1, 0}, {}},
        {"five speech frames open; one silent frame keeps it open", {1, 1, 1, 1, 1, 0, 1}, {}},
        {"two silent frames close it, both kept", {1, 1, 1, 1, 1, 0, 0}, {8400}},
        {"ten seconds of speech force a commit", continuous, {240000}},
    };
    int caseNumber = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a speaker of its own, so the detector starts idle.
        const QString label = QStringLiteral("Speaker %1").arg(++caseNumber);
        const int before = uploads();
        for (const int speech : c.frames)
            manager.processVADFrame(frameOf(speech ? 0.05f : 0.0f), label, 24000);
        ASSERT_TRUE(waitUntil([&] { return uploads() == before + int(c.uploadedSegments.size()); }));
        for (std::size_t i = 0; i < c.uploadedSegments.size(); ++i)
            EXPECT_EQ(uploadedSamples(before + int(i)), c.uploadedSegments[i] * 2 / 3);
    }
    // After a forced commit the next speech frame starts a new idle buffer:
    // five more frames are needed before anything can be uploaded again.
    const QString label = QStringLiteral("Speaker %1").arg(caseNumber);
    for (int i = 0; i < 4; ++i)
        manager.processVADFrame(frameOf(0.05f), label, 24000);
    manager.processVADFrame(frameOf(0.0f), label, 24000);
    manager.processVADFrame(frameOf(0.0f), label, 24000);
    QCoreApplication::processEvents();
    EXPECT_EQ(uploads(), 2);
}

TEST_F(FileUploadModesTest, VoiceActivityShortestSegmentIsAQuarterSecond)
{
    manager.commitVADBuffer(std::vector<float>(5999, 0.05f), me, 24000);
    manager.commitVADBuffer(std::vector<float>(6000, 0.05f), me, 24000);
    ASSERT_TRUE(waitUntil([&] { return uploads() == 1; }));
    EXPECT_EQ(uploadedSamples(0), 4000);
    // Shorter frames can close a segment below the minimum.
    for (int i = 0; i < 5; ++i)
        manager.processVADFrame(frameOf(0.05f, 1199), me, 24000);
    manager.processVADFrame(frameOf(0.0f, 1), me, 24000);
    manager.processVADFrame(frameOf(0.0f, 1), me, 24000);
    QCoreApplication::processEvents();
    EXPECT_EQ(uploads(), 1);
}

TEST_F(FileUploadModesTest, VoiceActivityLoopUploadsEachUtteranceAndSurvivesClearAndStop)
{
    start(TranscriptionManager::TranscriptionMode::Vad);
    // Silence and a channel without samples never open a segment.
    audio.append(24000, silent, silent);
    poll(20ms);
    EXPECT_EQ(uploads(), 0);

    services.openAI()->enqueueTranscript(QStringLiteral("Our budget grew this year"));
    audio.append(7 * 1200, tone, silent);  // speech on the microphone
    audio.append(3 * 1200, silent, silent); // a pause closes it
    poll(20ms);
    ASSERT_TRUE(waitUntil([&] { return manager.transcriptLines().size() == 1; }));
    EXPECT_EQ(speakers(manager), QStringList{me});
    EXPECT_EQ(uploadedSamples(0), (7 + 2) * 1200 * 2 / 3);

    // An upload in flight at a clear is dropped; one in flight at a stop is kept.
    delayUploads(300ms);
    services.openAI()->enqueueTranscript(QStringLiteral("Said before the clear"));
    audio.append(7 * 1200, silent, tone);
    audio.append(3 * 1200, silent, silent);
    poll(20ms);
    ASSERT_TRUE(waitUntil([&] { return requestsArrived() == 2; }));
    manager.clearTranscript();
    poll(20ms); // the loop notices the clear before new audio comes
    services.openAI()->enqueueTranscript(QStringLiteral("Said before the stop"));
    audio.append(7 * 1200, silent, tone);
    audio.append(3 * 1200, silent, silent);
    poll(20ms);
    ASSERT_TRUE(waitUntil([&] { return requestsArrived() == 3; }));
    manager.stopTranscribing();
    ASSERT_TRUE(waitUntil([&] { return manager.transcriptLines().size() == 1; }, 5s));
    EXPECT_EQ(texts(manager), QStringList{QStringLiteral("Said before the stop")});
    EXPECT_EQ(speakers(manager), QStringList{QStringLiteral("Participant")});
}

TEST_F(FileUploadModesTest, TheManagerCanGoWithUploadsAndACleanupInFlight)
{
    auto owned = std::make_unique<TranscriptionManager>();
    owned->setFallbackService(manager.fallbackService());
    owned->setApiKey(FakeOpenAIService::defaultApiKey());
    owned->setCleanupService(std::make_shared<TranscriptCleanupService>(services.baseUrl()));
    delayUploads(200ms);
    services.server()->setResponseDelay("POST", FakeOpenAIService::chatCompletionsPath(), 200ms);
    owned->appendTranscript(QStringLiteral("so the plan is"), me);
    owned->appendTranscript(QStringLiteral("we ship on friday"), me); // merged: its cleanup goes out
    owned->commitVADBuffer(std::vector<float>(24000, 0.05f), me, 24000);
    ASSERT_TRUE(waitUntil([&] {
        return requestsArrived() == 1
            && services.server()->requestsTo(FakeOpenAIService::chatCompletionsPath()).size() == 1;
    }));
    owned.reset();
    // The replies find nobody; nothing breaks.
    ASSERT_TRUE(waitUntil([&] { return services.server()->openConnectionCount() == 0; }, 5s));
}
