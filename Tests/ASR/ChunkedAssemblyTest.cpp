#include "StandInServices.h"
#include "TestEnvironment.h"
#include "TranscriptCleanupService.h"
#include "TranscriptLineParts.h"
#include "TranscriptionManager.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

const QString kThem = QStringLiteral("Participant");

// A number spelled in letters, so that made-up words pass the letter check.
QString letters(int n)
{
    QString out;
    do {
        out.prepend(QChar(u'a' + n % 26));
        n /= 26;
    } while (n > 0);
    return out;
}

// A text of `words` distinct words, longer than a line that may be extended.
QString longText(int n, int words = 25)
{
    QStringList parts;
    for (int i = 0; i < words; ++i)
        parts << QStringLiteral("w") + letters(n) + QStringLiteral("x") + letters(i);
    return parts.join(QLatin1Char(' '));
}

class ChunkedAssemblyTest : public ::testing::Test
{
protected:
    void SetUp() override { manager.setClock(clock); }

    QStringList texts() const
    {
        QStringList out;
        for (const QString &line : manager.transcriptLines())
            out << TranscriptLineParts::parse(line).text;
        return out;
    }

    void withCleanup()
    {
        services.setRecording(true);
        ASSERT_TRUE(services.listen());
        manager.setApiKey(FakeOpenAIService::defaultApiKey());
        // The cleanup's time limits run on the test's clock: these tests are
        // about which rewrite lands where, and a slow build must not turn a
        // held answer into a timed-out one.
        manager.setCleanupService(std::make_shared<TranscriptCleanupService>(services.baseUrl(), clock));
    }
    int cleanupRequests() const
    {
        return int(services.server()->requestsTo(FakeOpenAIService::chatCompletionsPath()).size());
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    TranscriptionManager manager;
    const QString me = manager.selfSpeakerLabel();
    StandInServices services;
};

} // namespace

TEST_F(ChunkedAssemblyTest, RepeatsAreDroppedAndContinuationsMerged)
{
    struct Step {
        const char *text;
        QStringList lines;
    };
    manager.appendTranscript(QStringLiteral("we should ship the release today"), me);
    const Step steps[] = {
        {"  We should ship the release TODAY ", {QStringLiteral("we should ship the release today")}}, // exact
        {"ship the release", {QStringLiteral("we should ship the release today")}},                   // contained
        {"we should ship the release tomorrow", {QStringLiteral("we should ship the release today")}}, // 5 of 6 words
        {"we should ship the release today and then rest",
         {QStringLiteral("we should ship the release today and then rest")}}, // extension: only the new words
        {"we should ship the release today and then rest", {QStringLiteral("we should ship the release today and then rest")}},
    };
    for (const Step &step : steps) {
        manager.appendTranscript(QString::fromUtf8(step.text), me);
        EXPECT_EQ(texts(), step.lines) << step.text;
    }
}

TEST_F(ChunkedAssemblyTest, ExtensionNotAtTheStartKeepsTheWholeText)
{
    manager.appendTranscript(QStringLiteral("the deadline is friday"), me);
    manager.appendTranscript(QStringLiteral("so the deadline is friday then"), me);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("the deadline is friday so the deadline is friday then")});
}

TEST_F(ChunkedAssemblyTest, MergesDropTrailingPunctuationAndTheCapitalAcrossOtherSpeakers)
{
    manager.appendTranscript(QStringLiteral("So the plan is."), kThem);
    manager.appendTranscript(QStringLiteral("Sounds good to me"), me);
    manager.appendTranscript(QStringLiteral("We ship Friday"), kThem);
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("So the plan is we ship Friday"), QStringLiteral("Sounds good to me")}));
    EXPECT_EQ(TranscriptLineParts::parse(manager.transcriptLines()[0]).speaker, kThem);
}

TEST_F(ChunkedAssemblyTest, ALongLastLineIsNeverExtended)
{
    const QString hundred = QString(QStringLiteral("abcd ")).repeated(20).trimmed() + QStringLiteral("e"); // 100 chars
    ASSERT_EQ(hundred.size(), 100);
    manager.appendTranscript(hundred, me);
    manager.appendTranscript(QStringLiteral("and one more thing"), me);
    EXPECT_EQ(texts(), (QStringList{hundred, QStringLiteral("and one more thing")}));

    // An extension of a long line adds only its new words as a line of their own.
    const QString longer = longText(1);
    manager.appendTranscript(longer, kThem);
    manager.appendTranscript(longer + QStringLiteral(" it today"), kThem);
    EXPECT_EQ(texts().constLast(), QStringLiteral("it today"));
    // ...while the whole text is what later texts are compared with.
    manager.appendTranscript(longer + QStringLiteral(" it today"), kThem);
    EXPECT_EQ(texts().size(), 4);
}

TEST_F(ChunkedAssemblyTest, EveryThirdNewLineSinceTheClearAsksForAdviceAlsoAtTheCap)
{
    QSignalSpy requests(&manager, &TranscriptionManager::proactiveAdviceRequested);
    manager.appendTranscript(QStringLiteral("so the plan is"), kThem);
    manager.appendTranscript(longText(1), me);
    manager.appendTranscript(QStringLiteral("we ship friday"), kThem); // merged into line 1: no new line
    EXPECT_EQ(requests.size(), 0);
    manager.appendTranscript(longText(2), me);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0][0].toString(), manager.transcriptLines().join(QLatin1Char('\n')));
    EXPECT_EQ(requests[0][1].toString(), me);

    // 10,005 new lines in all: the count stays at the cap, the requests go on.
    for (int i = 3; i < TranscriptionManager::MaxTranscriptLines + 5; ++i)
        manager.appendTranscript(longText(i), me);
    EXPECT_EQ(manager.transcriptLines().size(), TranscriptionManager::MaxTranscriptLines);
    EXPECT_EQ(requests.size(), (TranscriptionManager::MaxTranscriptLines + 5) / 3);
    const QStringList last40 = manager.transcriptLines().mid(TranscriptionManager::MaxTranscriptLines - 40);
    EXPECT_EQ(requests.constLast()[0].toString(), last40.join(QLatin1Char('\n')));

    manager.clearTranscript();
    manager.appendTranscript(longText(1), me);
    manager.appendTranscript(longText(2), me);
    EXPECT_EQ(requests.size(), (TranscriptionManager::MaxTranscriptLines + 5) / 3);
    manager.appendTranscript(longText(3), me);
    EXPECT_EQ(requests.size(), (TranscriptionManager::MaxTranscriptLines + 5) / 3 + 1);
}

TEST_F(ChunkedAssemblyTest, RollingContextKeepsTheLast200WordsForThePrompt)
{
    manager.setAsrContextHint(QStringLiteral("Security interview."));
    EXPECT_EQ(manager.whisperPrompt(), QStringLiteral("Security interview."));
    for (int i = 0; i < 15; ++i)
        manager.commitTranscriptionWithLocalAgreement({{me, longText(i)}});
    const QStringList words = manager.rollingContext().split(QLatin1Char(' '));
    ASSERT_EQ(words.size(), 200);
    EXPECT_EQ(words.constLast(), QStringLiteral("w") + letters(14) + QStringLiteral("x") + letters(24));
    EXPECT_EQ(words.constFirst(), QStringLiteral("W") + letters(7) + QStringLiteral("x") + letters(0));
    const QString prompt = manager.whisperPrompt();
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("Security interview. Previous transcript: ")));
    EXPECT_EQ(prompt.size(), QStringLiteral("Security interview. Previous transcript: ").size() + 500);
    EXPECT_TRUE(manager.rollingContext().endsWith(prompt.right(500)));
    manager.clearTranscript();
    EXPECT_TRUE(manager.rollingContext().isEmpty());
}

TEST_F(ChunkedAssemblyTest, RejectedTextsCommitNothing)
{
    manager.commitTranscriptionWithLocalAgreement(
        {{me, QStringLiteral("Thanks for watching!")}, {kThem, QStringLiteral("")}, {kThem, QStringLiteral("um so we ship it")}});
    EXPECT_EQ(texts(), QStringList{QStringLiteral("So we ship it")});
    EXPECT_EQ(TranscriptLineParts::parse(manager.transcriptLines()[0]).speaker, kThem);
}

TEST_F(ChunkedAssemblyTest, SentenceBufferingWritesWholeSentencesAndFlushesAtStop)
{
    manager.setUseSentenceBuffering(true);
    manager.commitTranscriptionWithLocalAgreement({{me, QStringLiteral("we need")}});
    EXPECT_TRUE(manager.transcriptLines().isEmpty());
    manager.commitTranscriptionWithLocalAgreement({{me, QStringLiteral("more time.")}});
    EXPECT_EQ(texts(), QStringList{QStringLiteral("We need More time.")});

    // Past 500 characters the buffer is written without a sentence end.
    manager.commitTranscriptionWithLocalAgreement({{kThem, longText(1, 50)}});
    EXPECT_EQ(texts().size(), 1);
    manager.commitTranscriptionWithLocalAgreement({{kThem, longText(2, 50)}});
    EXPECT_EQ(texts().size(), 2);

    manager.commitTranscriptionWithLocalAgreement({{me, QStringLiteral("and then some")}});
    EXPECT_EQ(texts().size(), 2);
    manager.stopTranscribing();
    // Written at the stop, it continues the speaker's short first line.
    EXPECT_EQ(texts().constFirst(), QStringLiteral("We need More time and then some"));
}

TEST_F(ChunkedAssemblyTest, LocalAgreementCommitsOnlyWordsTwoResultsShare)
{
    manager.setUseLocalAgreement(true);
    manager.commitTranscriptionWithLocalAgreement({{me, QStringLiteral("so the plan is")}});
    EXPECT_TRUE(manager.transcriptLines().isEmpty()); // pending
    manager.commitTranscriptionWithLocalAgreement({{me, QStringLiteral("completely different words")}});
    EXPECT_TRUE(manager.transcriptLines().isEmpty()); // no match: replaces the pending text
    manager.commitTranscriptionWithLocalAgreement({{me, QStringLiteral("completely different words here today")}});
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Completely different words")});
    manager.commitTranscriptionWithLocalAgreement({{me, QStringLiteral("completely different words here today now")}});
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Completely different words here today")});
}

TEST_F(ChunkedAssemblyTest, MergeCleanupRewritesOnlyAnUnchangedLineFollowedThroughTheCap)
{
    withCleanup();
    services.openAI()->enqueueCleanup(QStringLiteral("So the plan is: we ship Friday."));
    manager.appendTranscript(QStringLiteral("so the plan is"), me);
    manager.appendTranscript(QStringLiteral("we ship friday"), me);
    ASSERT_TRUE(waitUntil([&] { return texts() == QStringList{QStringLiteral("So the plan is: we ship Friday.")}; }));
    EXPECT_EQ(cleanupRequests(), 1);

    // A second merge before the first cleanup answers: only the newest applies.
    services.server()->setResponseDelay("POST", FakeOpenAIService::chatCompletionsPath(), 100ms);
    services.openAI()->enqueueCleanup(QStringLiteral("FIRST CLEANUP"));
    services.openAI()->enqueueCleanup(QStringLiteral("Second cleanup applied."));
    manager.appendTranscript(QStringLiteral("and test monday"), me);
    manager.appendTranscript(QStringLiteral("with the team"), me);
    ASSERT_TRUE(waitUntil([&] { return cleanupRequests() == 3 && texts().constFirst() == QStringLiteral("Second cleanup applied."); }));
    ASSERT_TRUE(waitUntil([&] { return services.openAI()->cleanupRequests().size() == 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Second cleanup applied.")});

    // The cap moves the line while its cleanup is out: the rewrite follows it.
    services.server()->setResponseDelay("POST", FakeOpenAIService::chatCompletionsPath(), 300ms);
    services.openAI()->enqueueCleanup(QStringLiteral("Followed through the cap."));
    for (int i = 0; i < TranscriptionManager::MaxTranscriptLines - 2; ++i)
        manager.appendTranscript(longText(i), kThem);
    manager.appendTranscript(QStringLiteral("short"), QStringLiteral("Guest"));
    manager.appendTranscript(QStringLiteral("and more"), QStringLiteral("Guest"));
    for (int i = 0; i < 5; ++i)
        manager.appendTranscript(longText(100000 + i), kThem);
    ASSERT_EQ(manager.transcriptLines().size(), TranscriptionManager::MaxTranscriptLines);
    ASSERT_TRUE(waitUntil([&] { return texts().contains(QStringLiteral("Followed through the cap.")); }));
    EXPECT_EQ(TranscriptLineParts::parse(manager.transcriptLines()[TranscriptionManager::MaxTranscriptLines - 6]).text,
              QStringLiteral("Followed through the cap."));
}

TEST_F(ChunkedAssemblyTest, ACleanupReplyAfterAClearIsDropped)
{
    withCleanup();
    manager.setGptCleanupEnabled(true);
    services.server()->setResponseDelay("POST", FakeOpenAIService::chatCompletionsPath(), 200ms);
    manager.commitTranscriptionWithLocalAgreement({{me, QStringLiteral("we need to talk about the budget")}});
    EXPECT_TRUE(manager.transcriptLines().isEmpty()); // waits for its cleanup
    ASSERT_TRUE(waitUntil([&] { return cleanupRequests() == 1; }));
    manager.clearTranscript();
    ASSERT_TRUE(waitUntil([&] { return services.openAI()->cleanupRequests().size() == 1; }));
    services.server()->setResponseDelay("POST", FakeOpenAIService::chatCompletionsPath(), 0ms);
    manager.commitTranscriptionWithLocalAgreement({{me, QStringLiteral("a fresh start after the clear")}});
    ASSERT_TRUE(waitUntil([&] { return !manager.transcriptLines().isEmpty(); }));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("A fresh start after the clear.")});
}
