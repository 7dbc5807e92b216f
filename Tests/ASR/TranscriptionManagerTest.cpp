#include "FakeAudioSource.h"
#include "MockRealtimeTranscriptionService.h"
#include "TestEnvironment.h"
#include "TranscriptLineParts.h"
#include "TranscriptionManager.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

const QString kSpeaker = QStringLiteral("Speaker");

struct Request {
    QString transcript;
    QString selfLabel;
};

class TranscriptionManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager.setClock(clock);
        manager.useRealtimeServices(mic, system);
        manager.setProactiveAdviceHandler([this](QString transcript, QString selfLabel) -> QCoro::Task<void> {
            requests.push_back({transcript, selfLabel});
            co_return;
        });
    }

    void start()
    {
        manager.startTranscribing(&audio);
        ASSERT_TRUE(manager.isTranscribing());
        ASSERT_TRUE(mic->connectionState().isConnected());
        ASSERT_TRUE(system->connectionState().isConnected());
    }

    // The sessions' events reach the manager on a later turn of the event loop.
    void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    void micSays(const QString &text, const QString &tag = kSpeaker)
    {
        mic->simulateTranscription(text, tag);
        settle();
    }
    void otherSays(const QString &text, const QString &tag = kSpeaker)
    {
        system->simulateTranscription(text, tag);
        settle();
    }

    QStringList texts() const
    {
        QStringList result;
        for (const auto &line : manager.transcriptLines()) {
            const auto parts = TranscriptLineParts::parse(line);
            result.append(parts.speaker + QStringLiteral(": ") + parts.text);
        }
        return result;
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<MockRealtimeTranscriptionService> mic = std::make_shared<MockRealtimeTranscriptionService>();
    std::shared_ptr<MockRealtimeTranscriptionService> system = std::make_shared<MockRealtimeTranscriptionService>();
    FakeAudioSource audio;
    TranscriptionManager manager;
    std::vector<Request> requests;
};

} // namespace

TEST_F(TranscriptionManagerTest, StartsWithTheGeneralPresetsLabelAndAFreshSessionId)
{
    EXPECT_EQ(manager.selfSpeakerLabel(), QStringLiteral("Me"));
    EXPECT_FALSE(manager.isTranscribing());
    EXPECT_TRUE(manager.transcriptLines().isEmpty());
    const QRegularExpression idForm(QStringLiteral("^coach_[0-9a-f]{32}$"));
    EXPECT_TRUE(idForm.match(manager.coachingSessionId()).hasMatch()) << manager.coachingSessionId().toStdString();
}

TEST_F(TranscriptionManagerTest, DeltasGrowOneLiveLineThatTheCompletionReplaces)
{
    start();
    QSignalSpy versions(&manager, &TranscriptionManager::transcriptVersionChanged);
    otherSays(QStringLiteral("How "), QString());
    otherSays(QStringLiteral("are"), QString());
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Participant: How are")});
    otherSays(QStringLiteral("  How are you?\n"));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Participant: How are you?")});
    otherSays(QStringLiteral("Next"), QString());
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Participant: How are you?"), QStringLiteral("Participant: Next")}));
    EXPECT_EQ(versions.count(), 4);

    // A completion with no delta before it gets a line of its own.
    micSays(QStringLiteral("Fine, thanks."));
    EXPECT_EQ(texts().last(), QStringLiteral("Me: Fine, thanks."));
    const auto line = TranscriptLineParts::parse(manager.transcriptLines().last());
    EXPECT_FALSE(line.timestamp.isEmpty());
}

// The speech service may send a quarter of a megabyte an event, and no view
// can show that as one line cheaply: a line's text is kept to 8,000
// characters, ending between whole characters, and one cut there says so.
// Deltas past the cap are not stored; the completion replaces the line, cut
// the same way.
TEST_F(TranscriptionManagerTest, ALineFromTheServiceIsKeptToItsCapAndSaysSo)
{
    start();
    const QString note = QStringLiteral(" (Line cut at 8,000 characters.)");
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const QString huge = QStringLiteral("x") + family.repeated(256 * 1024 / 11 / 2);
    for (int delta = 0; delta < 4; ++delta)
        otherSays(huge.left(60000), QString());
    ASSERT_EQ(manager.transcriptLines().size(), 1);
    QString text = TranscriptLineParts::parse(manager.transcriptLines().last()).text;
    EXPECT_TRUE(text.endsWith(note)) << text.right(60).toStdString();
    EXPECT_LE(text.size(), 8000 + note.size());
    EXPECT_TRUE(huge.startsWith(text.chopped(note.size())));
    // Cut after a whole family, never inside one.
    EXPECT_TRUE(text.chopped(note.size()).endsWith(family));

    otherSays(huge);
    ASSERT_EQ(manager.transcriptLines().size(), 1);
    text = TranscriptLineParts::parse(manager.transcriptLines().last()).text;
    EXPECT_TRUE(text.endsWith(note));
    EXPECT_LE(text.size(), 8000 + note.size());

    // A skin tone that starts at the cap, in the delta after its hand: the hand goes with it.
    otherSays(QString(7998, QLatin1Char('x')), QString());
    otherSays(QStringLiteral("👋🏽 and more"), QString());
    EXPECT_EQ(TranscriptLineParts::parse(manager.transcriptLines().last()).text, QString(7998, QLatin1Char('x')) + note);

    // A line of speech, however long a talk, stays whole.
    const QString talk = QStringLiteral("and then we moved the service over to the new cluster ").repeated(140).trimmed();
    micSays(talk);
    EXPECT_EQ(TranscriptLineParts::parse(manager.transcriptLines().last()).text, talk);
}

TEST_F(TranscriptionManagerTest, BothSpeakersKeepTheirOwnLiveLines)
{
    start();
    otherSays(QStringLiteral("So"), QString());
    micSays(QStringLiteral("I"), QString());
    otherSays(QStringLiteral(" then"), QString());
    micSays(QStringLiteral(" think"), QString());
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Participant: So then"), QStringLiteral("Me: I think")}));
}

TEST_F(TranscriptionManagerTest, EmptyCompletionClosesTheLiveLineWithoutAChange)
{
    start();
    otherSays(QStringLiteral("Um"), QString());
    const int version = manager.transcriptVersion();
    otherSays(QStringLiteral("  \n"));
    EXPECT_EQ(manager.transcriptVersion(), version);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Participant: Um")});
    otherSays(QStringLiteral("Right"), QString());
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Participant: Um"), QStringLiteral("Participant: Right")}));
    clock->advance(400ms);
    EXPECT_TRUE(requests.empty()) << "an empty segment does not count";
}

TEST_F(TranscriptionManagerTest, EventsAfterAStopAreDropped)
{
    start();
    otherSays(QStringLiteral("Half a sen"), QString());
    manager.stopTranscribing();
    otherSays(QStringLiteral("tence"), QString());
    otherSays(QStringLiteral("Half a sentence."));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Participant: Half a sen")});
    EXPECT_EQ(mic->connectionState(), RealtimeConnectionState::disconnected());
    EXPECT_EQ(system->connectionState(), RealtimeConnectionState::disconnected());
}

TEST_F(TranscriptionManagerTest, RenamingRewritesOnlySpeakerTagsAndCarriesTheLiveLine)
{
    start();
    otherSays(QStringLiteral("I report to [Participant] tags, said nobody"));
    otherSays(QStringLiteral("And"), QString());
    manager.renameSpeaker(QStringLiteral("participant"), QStringLiteral(" Dana "));
    otherSays(QStringLiteral(" more"), QString());
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Dana: I report to [Participant] tags, said nobody"),
                                    QStringLiteral("Dana: And more")}));

    const int version = manager.transcriptVersion();
    for (const QString &refused : {QStringLiteral("Me"), QStringLiteral("  "), QStringLiteral("Dana"),
                                   QStringLiteral("Dana [VP]"), QStringLiteral("Line\nbreak")})
        manager.renameSpeaker(QStringLiteral("participant"), refused);
    EXPECT_EQ(manager.transcriptVersion(), version);
}

TEST_F(TranscriptionManagerTest, OwnLabelChangesTakeEffectAtTheNextRun)
{
    manager.setSelfSpeakerLabel(QStringLiteral("\tCandidate "));
    EXPECT_EQ(manager.selfSpeakerLabel(), QStringLiteral("Candidate"));
    start();
    manager.setSelfSpeakerLabel(QStringLiteral("Seller"));
    manager.setSelfSpeakerLabel(QStringLiteral("   "));
    micSays(QStringLiteral("Hello"));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Candidate: Hello")});
    manager.stopTranscribing();
    start();
    micSays(QStringLiteral("Again"));
    EXPECT_EQ(texts().last(), QStringLiteral("Seller: Again"));
}

TEST_F(TranscriptionManagerTest, ARestartGetsANewSessionAndTheOldRunCannotEndIt)
{
    start();
    manager.startTranscribing(&audio); // ignored while running
    const QString firstSession = manager.coachingSessionId();
    const int firstGeneration = manager.streamingGeneration();
    manager.stopTranscribing();
    start();
    EXPECT_NE(manager.coachingSessionId(), firstSession);
    EXPECT_GT(manager.streamingGeneration(), firstGeneration + 1);
    clock->advance(1s); // lets the old run's loops notice the stop and end
    settle();
    EXPECT_TRUE(manager.isTranscribing());
    EXPECT_TRUE(mic->connectionState().isConnected()) << "the old run never disconnects the new run's session";
}

TEST_F(TranscriptionManagerTest, KeepsTheNewestTenThousandLines)
{
    start();
    for (int i = 0; i < 10000; ++i)
        otherSays(QStringLiteral("line %1").arg(i));
    micSays(QStringLiteral("live"), QString()); // a live line at the end
    EXPECT_EQ(manager.transcriptLines().size(), 10000);
    EXPECT_TRUE(texts().first().endsWith(QStringLiteral("line 1")));
    // The live line's position moved down with the trim: it still grows in place.
    micSays(QStringLiteral(" on"), QString());
    EXPECT_EQ(texts().last(), QStringLiteral("Me: live on"));
    EXPECT_EQ(manager.transcriptLines().size(), 10000);
}

TEST_F(TranscriptionManagerTest, ClearingEmptiesTheTranscriptAndSpeakers)
{
    start();
    otherSays(QStringLiteral("Hi"));
    manager.renameSpeaker(QStringLiteral("participant"), QStringLiteral("Dana"));
    const int version = manager.transcriptVersion();
    const int token = manager.resetToken();
    manager.clearTranscript();
    EXPECT_TRUE(manager.transcriptLines().isEmpty());
    EXPECT_TRUE(manager.speakerRegistry().clusters().isEmpty());
    EXPECT_EQ(manager.transcriptVersion(), version + 1);
    EXPECT_EQ(manager.resetToken(), token + 1);
    EXPECT_TRUE(manager.isTranscribing());
    otherSays(QStringLiteral("Again"));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Participant: Again")});
}

TEST_F(TranscriptionManagerTest, FullTranscriptCarriesDetectedNames)
{
    EXPECT_EQ(manager.getFullTranscriptWithSpeakers(), QString());
    start();
    otherSays(QStringLiteral("Hi, I'm Jordan Lee."));
    micSays(QStringLiteral("My name is Sam."));
    const QString full = manager.getFullTranscriptWithSpeakers();
    const QStringList lines = full.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(TranscriptLineParts::parse(lines[0]).speaker, QStringLiteral("Jordan Lee"));
    EXPECT_EQ(TranscriptLineParts::parse(lines[1]).speaker, QStringLiteral("Sam"));
    EXPECT_EQ(TranscriptLineParts::parse(manager.transcriptLines()[0]).speaker, QStringLiteral("Participant"));
}

TEST_F(TranscriptionManagerTest, TranscriptStaysActiveUntilThreeQuietSeconds)
{
    start();
    otherSays(QStringLiteral("One"));
    EXPECT_TRUE(manager.isTranscriptActive());
    clock->advance(2000ms);
    otherSays(QStringLiteral("Two"), QString());
    clock->advance(2999ms);
    EXPECT_TRUE(manager.isTranscriptActive());
    clock->advance(1ms);
    EXPECT_FALSE(manager.isTranscriptActive());
}

TEST_F(TranscriptionManagerTest, TriggerRules)
{
    struct Segment {
        bool fromOther;
        const char *text;
    };
    struct Case {
        const char *what;
        std::vector<Segment> segments;
        int requests;
    };
    const std::vector<Case> cases = {
        {"a question from the other side", {{true, "Hello."}, {true, "How big is the team?"}}, 1},
        {"two plain segments", {{true, "Hello."}, {false, "Hi."}}, 0},
        {"every third segment", {{true, "One."}, {false, "Two."}, {true, "Three."}}, 1},
        {"own questions only count", {{false, "Shall I?"}, {false, "Really?"}}, 0},
        {"own questions reach the third", {{false, "Shall I?"}, {false, "Really?"}, {false, "Now?"}}, 1},
        {"the count restarts after a trigger", {{true, "Why?"}, {true, "Because."}, {true, "Fine."}}, 1},
        {"a burst asks once", {{true, "Why?"}, {true, "And how?"}}, 1},
    };
    for (const auto &c : cases) {
        requests.clear();
        manager.stopTranscribing();
        manager.clearTranscript();
        start();
        for (const auto &segment : c.segments) {
            if (segment.fromOther)
                otherSays(QString::fromUtf8(segment.text));
            else
                micSays(QString::fromUtf8(segment.text));
        }
        clock->advance(400ms);
        settle();
        EXPECT_EQ(int(requests.size()), c.requests) << c.what;
    }
}

TEST_F(TranscriptionManagerTest, TriggerWaitsFourHundredMillisecondsAfterTheLastTrigger)
{
    start();
    otherSays(QStringLiteral("What's your approach?"));
    clock->advance(200ms);
    otherSays(QStringLiteral("And your budget?"));
    clock->advance(399ms);
    EXPECT_TRUE(requests.empty());
    clock->advance(1ms);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].selfLabel, QStringLiteral("Me"));
    EXPECT_EQ(requests[0].transcript, manager.transcriptLines().join(QLatin1Char('\n')));

    // A trigger right before a stop asks nothing.
    manager.stopTranscribing();
    start();
    otherSays(QStringLiteral("Any questions?"));
    manager.stopTranscribing();
    clock->advance(1s);
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(TranscriptionManagerTest, TriggerSendsTheLastFortyLines)
{
    start();
    for (int i = 1; i <= 44; ++i) {
        otherSays(QStringLiteral("Point %1.").arg(i));
        clock->advance(400ms); // every third segment asks; let each ask go
    }
    requests.clear();
    otherSays(QStringLiteral("Question?"));
    clock->advance(400ms);
    ASSERT_EQ(requests.size(), 1u);
    const QStringList sent = requests[0].transcript.split(QLatin1Char('\n'));
    ASSERT_EQ(sent.size(), 40);
    EXPECT_TRUE(sent.first().endsWith(QStringLiteral("Point 6.")));
    EXPECT_TRUE(sent.last().endsWith(QStringLiteral("Question?")));
}
