#include "AdvisoryError.h"
#include "AdvisoryManager.h"
#include "FixedAccount.h"
#include "Account.h"
#include "AccountProviding.h"
#include "AppModel.h"
#include "CoachingProfileStore.h"
#include "InMemorySecretStore.h"
#include "CoachingPreset.h"
#include "DatabaseManager.h"
#include "DatabaseQueue.h"
#include "FakeAdvisoryService.h"
#include "FakeChatService.h"
#include "FakeServer.h"
#include "QuestionBriefStore.h"
#include "KeychainManager.h"
#include "OpenAIAdvisoryService.h"
#include "ScreenVisionManager.h"
#include "ScriptedSecretBackend.h"
#include "SqliteConnection.h"
#include "TestEnvironment.h"
#include "TranscriptRetention.h"
#include "UserDefaults.h"
#include "VirtualBatchScheduler.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace std::chrono_literals;
using Target = AdvisoryManager::StreamTarget;

namespace {

QCoro::Task<void> runStreaming(AdvisoryManager *manager, AdvisoryContext context, Target target, bool *done)
{
    co_await manager->generateStreaming(std::move(context), target);
    *done = true;
}

QCoro::Task<void> runRealtime(AdvisoryManager *manager, QString transcript, bool *done)
{
    co_await manager->generateRealtime(std::move(transcript), std::nullopt);
    *done = true;
}

QCoro::Task<void> runScreen(AdvisoryManager *manager, std::optional<QString> query, Target target, bool coding,
                            bool *done)
{
    QString transcript = QStringLiteral("[00:01] [Participant] Look at this");
    co_await manager->generateAboutScreen(std::move(query), std::move(transcript), target, coding);
    *done = true;
}

void insertBrief(DatabaseManager &db, const QString &briefId, const QDateTime &expiresAt)
{
    const QString payload = QStringLiteral(
        R"({"company_research":"","likely_questions":[{"question":"How would you build the security program?",)"
        R"("what_they_want":"A plan","approach":"Start with risk","category":"Strategy"}],"star_stories":[],)"
        R"("questions_to_ask":[]})");
    const QDateTime created = QDateTime::currentDateTimeUtc().addDays(-1);
    db.dbQueue().write([&](SqliteConnection &c) {
        c.execute(QStringLiteral("INSERT INTO question_brief_cache (briefId, userId, seatId, schemaVersion, "
                                 "contextType, payloadJSON, sourceRefsJSON, createdAt, expiresAt, cachedAt) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  briefId, QStringLiteral("alice"), std::optional<QString>(), 1, QStringLiteral("resume_jd"), payload,
                  QStringLiteral("{}"), created, expiresAt, created);
    });
}

qint64 interviewLogCount()
{
    return DatabaseManager::shared().dbQueue().read([](SqliteConnection &db) {
        SqliteStatement statement = db.prepare(QStringLiteral("SELECT COUNT(*) FROM interview_logs"));
        statement.step();
        return statement.int64(0);
    });
}

std::optional<QString> lastInterviewLogQuery()
{
    return DatabaseManager::shared().dbQueue().read([](SqliteConnection &db) -> std::optional<QString> {
        SqliteStatement statement =
            db.prepare(QStringLiteral("SELECT userQuery, depthLevel FROM interview_logs ORDER BY rowid DESC LIMIT 1"));
        if (!statement.step())
            return std::nullopt;
        return statement.text(0);
    });
}

class AdvisoryManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeychainManager::setBackend(std::make_shared<ScriptedSecretBackend>());
        UserDefaults::standard().clear();
        model = std::make_unique<AppModel>();
        model->setCurrentPreset(CoachingPreset::general());
        manager.setModel(model.get());
        manager.setAdvisoryService(service);
        manager.setBatchScheduler(clock);
    }
    void TearDown() override
    {
        manager.cancelGeneration();
        // Cancelled calls return on a later turn of the event loop: let them
        // finish while their flags still exist.
        EXPECT_TRUE(TestEnvironment::waitUntil([&] {
            return std::all_of(flags.begin(), flags.end(), [](const auto &flag) { return *flag; });
        }));
        KeychainManager::setBackend(nullptr);
    }

    AdvisoryContext context(AdvisoryMode mode = AdvisoryMode::whatShouldISay,
                            const CoachingPreset &preset = CoachingPreset::general())
    {
        return AdvisoryContext(QStringLiteral("[00:01] [Participant] What is your plan?"), std::nullopt,
                               DepthLevel::architect, mode, preset);
    }

    // Starts a stream; the flag turns true when the call returns.
    bool *start(AdvisoryContext ctx, Target target)
    {
        flags.push_back(std::make_unique<bool>(false));
        bool *done = flags.back().get();
        tasks.push_back(runStreaming(&manager, std::move(ctx), target, done));
        return done;
    }

    std::shared_ptr<FakeAdvisoryService> service = std::make_shared<FakeAdvisoryService>();
    std::shared_ptr<VirtualBatchScheduler> clock = std::make_shared<VirtualBatchScheduler>();
    std::unique_ptr<AppModel> model;
    AdvisoryManager manager;
    std::vector<std::unique_ptr<bool>> flags;
    std::vector<QCoro::Task<void>> tasks;
};

TEST_F(AdvisoryManagerTest, StreamsIntoTheAdviceTextTokenByToken)
{
    int textChanges = 0;
    QObject::connect(model.get(), &AppModel::advisoryTextChanged, [&] { ++textChanges; });
    model->setAdvisoryText(QStringLiteral("old answer"));
    bool *done = start(context(), Target::advisory);
    ASSERT_EQ(service->streams.size(), 1);
    EXPECT_TRUE(manager.isGenerating());
    EXPECT_TRUE(model->isStreamingTokens());
    EXPECT_EQ(model->advisoryText(), QString());
    EXPECT_EQ(model->lastAdvisoryMode(), AdvisoryMode::whatShouldISay);
    EXPECT_EQ(model->advisoryGenerationID(), manager.currentRequestID(Target::advisory));

    auto stream = service->last();
    textChanges = 0;
    stream->yield(QStringLiteral("Lead"));
    // The first words are on screen before yield returns.
    EXPECT_EQ(model->advisoryText(), QStringLiteral("Lead"));
    stream->yield(QStringLiteral(" with"));
    stream->yield(QStringLiteral(" risk"));
    EXPECT_EQ(model->advisoryText(), QStringLiteral("Lead"));
    clock->advance(33ms);
    EXPECT_EQ(model->advisoryText(), QStringLiteral("Lead with risk"));
    EXPECT_EQ(textChanges, 2);
    stream->yield(QStringLiteral("."));
    stream->finish();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *done; }));
    EXPECT_EQ(model->advisoryText(), QStringLiteral("Lead with risk."));
    EXPECT_FALSE(manager.isGenerating());
    EXPECT_FALSE(model->isStreamingTokens());
    EXPECT_TRUE(manager.lastAdvisoryStreamSucceeded());
    EXPECT_FALSE(manager.currentRequestID(Target::advisory));
}

TEST_F(AdvisoryManagerTest, ANewerAnswerReplacesTheRunningOneAndTheOldNeverWritesAgain)
{
    bool *first = start(context(), Target::advisory);
    auto old = service->last();
    old->yield(QStringLiteral("old "));
    old->yield(QStringLiteral("pending"));
    bool *second = start(context(AdvisoryMode::followUp), Target::advisory);
    auto fresh = service->last();
    EXPECT_TRUE(old->isTerminated());
    EXPECT_EQ(model->advisoryText(), QString());
    old->yield(QStringLiteral("late"));
    clock->advance(100ms);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *first; }));
    EXPECT_EQ(model->advisoryText(), QString());
    EXPECT_TRUE(manager.isGenerating());
    EXPECT_TRUE(model->isStreamingTokens());
    EXPECT_FALSE(manager.lastAdvisoryStreamSucceeded());

    fresh->yield(QStringLiteral("new"));
    fresh->finish();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *second; }));
    EXPECT_EQ(model->advisoryText(), QStringLiteral("new"));
    EXPECT_FALSE(manager.isGenerating());
    EXPECT_TRUE(manager.lastAdvisoryStreamSucceeded());
}

TEST_F(AdvisoryManagerTest, ProactiveStreamIsRefusedWhileAnAnswerIsInFlightButNotStopped)
{
    bool *realtime = start(context(AdvisoryMode::realtime), Target::realtime);
    auto proactive = service->last();
    proactive->yield(QStringLiteral("r1"));
    bool *advisory = start(context(), Target::advisory);
    ASSERT_EQ(service->streams.size(), 2);
    EXPECT_FALSE(proactive->isTerminated());

    // A second proactive request now does nothing at all.
    bool *refused = start(context(AdvisoryMode::realtime), Target::realtime);
    EXPECT_TRUE(*refused);
    EXPECT_EQ(service->streams.size(), 2);

    proactive->yield(QStringLiteral("r2"));
    clock->advance(33ms);
    EXPECT_EQ(model->realtimeAdvisoryText(), QStringLiteral("r1r2"));
    proactive->finish();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *realtime; }));
    // Proactive streams never touch the user-requested flags.
    EXPECT_TRUE(manager.isGenerating());
    service->streams[1]->finish();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *advisory; }));
    EXPECT_FALSE(manager.isGenerating());
}

TEST_F(AdvisoryManagerTest, NothingToAdviseOnAndNoServiceAreRefusedWithANotice)
{
    AdvisoryContext empty = context();
    empty.transcript.clear();
    bool *done = start(empty, Target::advisory);
    EXPECT_TRUE(*done);
    EXPECT_EQ(model->advisoryNoticeText(), QStringLiteral("No conversation context available. Start listening to capture audio."));
    EXPECT_EQ(model->advisoryNotice(), AdvisoryNotice::needsListening);
    EXPECT_TRUE(service->streams.isEmpty());

    AdvisoryContext questionOnly = empty;
    questionOnly.userQuery = QStringLiteral("How do I open?");
    start(questionOnly, Target::advisory);
    AdvisoryContext imageOnly = empty;
    imageOnly.imageBase64 = QStringLiteral("QUJD");
    start(imageOnly, Target::advisory);
    EXPECT_EQ(service->streams.size(), 2);

    manager.cancelGeneration();
    manager.setAdvisoryService(nullptr);
    start(context(), Target::advisory);
    EXPECT_EQ(model->advisoryNoticeText(), AdvisoryManager::notConfiguredNotice());
    EXPECT_EQ(model->advisoryNotice(), AdvisoryNotice::refusal);
    model->setRealtimeAdvisoryText(QStringLiteral("kept"));
    start(context(AdvisoryMode::realtime), Target::realtime);
    EXPECT_EQ(model->realtimeAdvisoryText(), QStringLiteral("kept"));
}

TEST_F(AdvisoryManagerTest, ARefusalThatReplacedARunningAnswerClearsTheBusyFlags)
{
    bool *running = start(context(), Target::advisory);
    auto old = service->last();
    AdvisoryContext empty = context();
    empty.transcript.clear();
    start(empty, Target::advisory);
    EXPECT_TRUE(old->isTerminated());
    EXPECT_FALSE(manager.isGenerating());
    EXPECT_FALSE(model->isStreamingTokens());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *running; }));
    EXPECT_FALSE(manager.isGenerating());
    EXPECT_FALSE(manager.currentRequestID(Target::advisory));
}

TEST_F(AdvisoryManagerTest, PanicRefusesBothTargetsAndCancelStopsEverything)
{
    model->setIsPanicked(true);
    start(context(), Target::advisory);
    start(context(AdvisoryMode::realtime), Target::realtime);
    EXPECT_TRUE(service->streams.isEmpty());
    EXPECT_FALSE(manager.lastAdvisoryStreamSucceeded());
    model->setIsPanicked(false);

    bool *advisory = start(context(), Target::advisory);
    auto answer = service->last();
    answer->yield(QStringLiteral("said so far"));
    bool *realtime = start(context(AdvisoryMode::realtime), Target::realtime);
    EXPECT_EQ(service->streams.size(), 1); // refused: an answer is in flight
    manager.cancelGeneration();
    EXPECT_FALSE(manager.isGenerating());
    EXPECT_FALSE(model->isStreamingTokens());
    EXPECT_FALSE(manager.lastAdvisoryStreamSucceeded());
    EXPECT_TRUE(answer->isTerminated());
    answer->yield(QStringLiteral(" more"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *advisory && *realtime; }));
    EXPECT_EQ(model->advisoryText(), QStringLiteral("said so far"));
    EXPECT_FALSE(manager.lastError());
}

TEST_F(AdvisoryManagerTest, FailuresShowAsErrorTextForAnswersAndOnlyAsLastErrorForProactiveAdvice)
{
    bool *advisory = start(context(), Target::advisory);
    service->last()->yield(QStringLiteral("partial"));
    service->last()->finish(std::make_exception_ptr(AdvisoryError::apiError(QStringLiteral("HTTP 500: down"))));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *advisory; }));
    // The error shows as a notice beside what had come of the answer.
    EXPECT_EQ(model->advisoryNoticeText(), QStringLiteral("Error: Advisory API error: HTTP 500: down"));
    EXPECT_EQ(model->advisoryNotice(), AdvisoryNotice::failure);
    EXPECT_EQ(model->advisoryText(), QStringLiteral("partial"));
    EXPECT_EQ(manager.lastError(), QStringLiteral("Advisory API error: HTTP 500: down"));
    EXPECT_FALSE(model->isStreamingTokens());
    EXPECT_FALSE(manager.lastAdvisoryStreamSucceeded());

    bool *realtime = start(context(AdvisoryMode::realtime), Target::realtime);
    EXPECT_FALSE(manager.lastError()); // cleared when a stream starts
    service->last()->yield(QStringLiteral("insight"));
    service->last()->finish(std::make_exception_ptr(AdvisoryError::apiError(QStringLiteral("HTTP 429: slow"))));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *realtime; }));
    EXPECT_EQ(model->realtimeAdvisoryText(), QStringLiteral("insight"));
    EXPECT_EQ(manager.lastError(), QStringLiteral("Advisory API error: HTTP 429: slow"));
    EXPECT_EQ(model->advisoryNoticeText(), QStringLiteral("Error: Advisory API error: HTTP 500: down"));
    EXPECT_EQ(model->advisoryText(), QStringLiteral("partial"));
}

TEST_F(AdvisoryManagerTest, InterviewAnswersAreLoggedOnce)
{
    const qint64 before = interviewLogCount();
    model->setActiveJDSessionId(std::nullopt);
    bool *done = start(context(AdvisoryMode::followUp, CoachingPreset::interview()), Target::advisory);
    service->last()->yield(QStringLiteral("Ask about the roadmap."));
    service->last()->finish();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *done; }));
    EXPECT_EQ(interviewLogCount(), before + 1);
    EXPECT_EQ(lastInterviewLogQuery(), QStringLiteral("followup"));

    // Another preset, a proactive answer and a failed answer store nothing.
    done = start(context(AdvisoryMode::followUp), Target::advisory);
    service->last()->finish();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *done; }));
    done = start(context(AdvisoryMode::realtime, CoachingPreset::interview()), Target::realtime);
    service->last()->finish();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *done; }));
    done = start(context(AdvisoryMode::whatShouldISay, CoachingPreset::interview()), Target::advisory);
    service->last()->finish(std::make_exception_ptr(AdvisoryError::apiError(QStringLiteral("x"))));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *done; }));
    EXPECT_EQ(interviewLogCount(), before + 1);

    // Minutes are the meeting's, kept with its record or not at all; and
    // with history off no answer of a call is kept.
    done = start(context(AdvisoryMode::summary, CoachingPreset::interview()), Target::advisory);
    service->last()->yield(QStringLiteral("## Minutes"));
    service->last()->finish();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *done; }));
    UserDefaults::standard().setValue(TranscriptRetention::key(), false);
    done = start(context(AdvisoryMode::whatShouldISay, CoachingPreset::interview()), Target::advisory);
    service->last()->yield(QStringLiteral("Quote them."));
    service->last()->finish();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *done; }));
    UserDefaults::standard().remove(TranscriptRetention::key());
    EXPECT_EQ(interviewLogCount(), before + 1);
}

TEST_F(AdvisoryManagerTest, AnAnswerCutOffOnTheWireIsAFailureAndIsNotLogged)
{
    // The real client against the stand-in: the connection breaks before the body's end.
    FakeServer server;
    auto *chat = server.addModule<FakeChatService>();
    server.setRecording(true);
    ASSERT_TRUE(server.listen());
    OpenAIAdvisoryService::Configuration config;
    config.endpointOverride = QUrl(server.baseUrl().toString() + FakeChatService::path());
    config.authProvider = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("token"); };
    manager.setAdvisoryService(std::make_shared<OpenAIAdvisoryService>(config));
    model->setActiveJDSessionId(std::nullopt);
    const qint64 before = interviewLogCount();

    using Framing = FakeHttpExchange::Framing;
    for (const Framing framing : {Framing::chunked, Framing::contentLength}) {
        chat->enqueue(FakeChatService::Answer::cutAfter({QStringLiteral("Half an ans")}, framing));
        bool *done = start(context(AdvisoryMode::whatShouldISay, CoachingPreset::interview()), Target::advisory);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *done; }));
        EXPECT_FALSE(manager.lastAdvisoryStreamSucceeded());
        EXPECT_EQ(model->advisoryNoticeText(), QStringLiteral("Error: The network connection was lost."));
        EXPECT_EQ(manager.lastError(), QStringLiteral("The network connection was lost."));
        EXPECT_FALSE(model->isStreamingTokens());
        EXPECT_EQ(interviewLogCount(), before);
    }

    // The same answer ended properly is a success, logged once.
    chat->enqueue(FakeChatService::Answer::deltas({QStringLiteral("Half an ans"), QStringLiteral("wer.")}));
    bool *done = start(context(AdvisoryMode::whatShouldISay, CoachingPreset::interview()), Target::advisory);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *done; }));
    EXPECT_TRUE(manager.lastAdvisoryStreamSucceeded());
    EXPECT_EQ(model->advisoryText(), QStringLiteral("Half an answer."));
    EXPECT_EQ(interviewLogCount(), before + 1);
}

// A server that sends a burst and then closes the connection: everything
// that came before the break stays on screen, the part still waiting for
// the next frame too, and the error says that the answer broke off.
TEST_F(AdvisoryManagerTest, AStreamThatBreaksOffKeepsAllTheTextItReceived)
{
    FakeServer server;
    auto *chat = server.addModule<FakeChatService>();
    ASSERT_TRUE(server.listen());
    OpenAIAdvisoryService::Configuration config;
    config.endpointOverride = QUrl(server.baseUrl().toString() + FakeChatService::path());
    config.authProvider = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("token"); };
    manager.setAdvisoryService(std::make_shared<OpenAIAdvisoryService>(config));

    QStringList burst;
    for (int i = 0; i < 20; ++i)
        burst.append(QStringLiteral("Piece %1 ").arg(i, 2, 10, QLatin1Char('0')) + QString(91, QLatin1Char('w')));
    const QString sent = burst.join(QString());
    ASSERT_EQ(sent.size(), 2000);

    for (const Target target : {Target::advisory, Target::realtime}) {
        SCOPED_TRACE(target == Target::advisory ? "advisory" : "realtime");
        chat->enqueue(FakeChatService::Answer::cutAfter(burst));
        bool *done = start(context(target == Target::advisory ? AdvisoryMode::whatShouldISay : AdvisoryMode::realtime),
                           target);
        // The batcher's clock stands still: only the stream's end may deliver what waits.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *done; }));
        const QString kept = target == Target::advisory ? model->advisoryText() : model->realtimeAdvisoryText();
        EXPECT_EQ(kept.size(), sent.size());
        EXPECT_EQ(kept, sent);
        EXPECT_EQ(manager.lastError(), QStringLiteral("The network connection was lost."));
        EXPECT_FALSE(manager.lastAdvisoryStreamSucceeded());
    }
    EXPECT_EQ(model->advisoryNoticeText(), QStringLiteral("Error: The network connection was lost."));
    EXPECT_FALSE(model->isStreamingTokens());
    EXPECT_FALSE(manager.isGenerating());
}

// An answer is kept to 16,000 characters, however the server sends it: one
// event of a single long word, a stream that would go on, many small pieces
// across the limit (an emoji across it goes whole, also one begun in an
// earlier piece), or an error body. A cut answer is a whole one that says so at its end, and the
// reply is not read any further.
TEST_F(AdvisoryManagerTest, AnAnswerPastTheCapIsCutAndSaysSoAtItsEnd)
{
    FakeServer server;
    auto *chat = server.addModule<FakeChatService>();
    ASSERT_TRUE(server.listen());
    OpenAIAdvisoryService::Configuration config;
    config.endpointOverride = QUrl(server.baseUrl().toString() + FakeChatService::path());
    config.authProvider = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("token"); };
    manager.setAdvisoryService(std::make_shared<OpenAIAdvisoryService>(config));

    const QString word = QString(500000, QLatin1Char('w'));
    const QString cut = word.left(16000) + QStringLiteral("\n\n(Answer cut at 16,000 characters.)");
    const struct
    {
        const char *name;
        FakeChatService::Answer answer;
    } answers[] = {
        {"one long word, then more", FakeChatService::Answer::deltas({word, QStringLiteral(" and more")})},
        {"a long word, then the reply stays open", FakeChatService::Answer::stallAfter({word})},
    };
    for (const auto &test : answers) {
        SCOPED_TRACE(test.name);
        chat->enqueue(test.answer);
        bool *done = start(context(), Target::advisory);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *done; }, 10s));
        EXPECT_EQ(model->advisoryText(), cut);
        EXPECT_TRUE(manager.lastAdvisoryStreamSucceeded());
        EXPECT_FALSE(model->isStreamingTokens());
        EXPECT_FALSE(manager.isGenerating());
    }

    // An error whose body is a long text.
    chat->enqueue(FakeChatService::Answer::error(400, word.toUtf8(), "text/plain"));
    bool *failed = start(context(), Target::advisory);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *failed; }, 10s));
    EXPECT_TRUE(model->advisoryNoticeText().startsWith(QStringLiteral("Error: ")));
    EXPECT_TRUE(model->advisoryNoticeText().endsWith(QStringLiteral("\n\n(Answer cut at 16,000 characters.)")));
    EXPECT_EQ(model->advisoryNoticeText().size(), 16000 + 36);

    // Pieces of seven characters, an emoji across the limit, into the proactive target.
    manager.setAdvisoryService(service);
    bool *realtime = start(context(AdvisoryMode::realtime), Target::realtime);
    auto stream = service->last();
    const QString piece = QStringLiteral("abcdef ");
    for (int i = 0; i < 15999 / 7; ++i)
        stream->yield(piece);
    stream->yield(QStringLiteral("xxxx\U0001F600yy"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *realtime; }));
    EXPECT_TRUE(stream->isTerminated());
    clock->advance(100ms);
    const QString text = model->realtimeAdvisoryText();
    EXPECT_EQ(text, piece.repeated(15999 / 7) + QStringLiteral("xxxx") + QStringLiteral("\n\n(Answer cut at 16,000 characters.)"));

    // A family whose members come in two pieces, the second across the
    // limit: the whole family goes, with the half sent before.
    bool *family = start(context(), Target::advisory);
    stream = service->last();
    for (int i = 0; i < 15988 / 7; ++i)
        stream->yield(piece);
    stream->yield(QStringLiteral("abcd"));
    stream->yield(QStringLiteral("\U0001F468\u200D\U0001F469"));
    stream->yield(QStringLiteral("\u200D\U0001F467\u200D\U0001F466 and more"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *family; }));
    EXPECT_TRUE(stream->isTerminated());
    clock->advance(100ms);
    EXPECT_EQ(model->advisoryText(),
              piece.repeated(15988 / 7) + QStringLiteral("abcd") + QStringLiteral("\n\n(Answer cut at 16,000 characters.)"));

    // Text put in by any other way is kept within the cap too.
    model->setAdvisoryText(word);
    EXPECT_EQ(model->advisoryText(), cut);
}

TEST_F(AdvisoryManagerTest, JobDescriptionAnalysesMarkTheManagerBusy)
{
    bool busyDuring = false;
    service->duringAnalysis = [&] { busyDuring = manager.isGenerating(); };
    EXPECT_EQ(TestEnvironment::runTask(manager.analyzeJD(QStringLiteral("jd"))), QStringLiteral("analysis"));
    EXPECT_TRUE(busyDuring);
    EXPECT_FALSE(manager.isGenerating());

    service->analysisError = std::make_exception_ptr(AdvisoryError::apiError(QStringLiteral("HTTP 429: slow")));
    EXPECT_EQ(TestEnvironment::runTask(manager.analyzeJD(QStringLiteral("jd"))),
              QStringLiteral("Analysis Error: Advisory API error: HTTP 429: slow"));
    EXPECT_THROW(TestEnvironment::runTask(manager.analyzeJDStructured(QStringLiteral("jd"))), AdvisoryError);
    EXPECT_FALSE(manager.isGenerating());

    manager.setAdvisoryService(nullptr);
    EXPECT_EQ(TestEnvironment::runTask(manager.analyzeJD(QStringLiteral("jd"))), AdvisoryManager::notConfiguredNotice());
}

TEST_F(AdvisoryManagerTest, TheProfileStoreDecidesTheContextReferences)
{
    AdvisoryContext withRefs = context(AdvisoryMode::whatShouldISay, CoachingPreset::interview());
    withRefs.contextRefs = {QStringLiteral("from_caller")};
    start(withRefs, Target::advisory);
    EXPECT_EQ(service->contexts.last().contextRefs, QStringList{QStringLiteral("from_caller")});

    // With a store, signed out: no reference, whatever the caller gave.
    manager.setCoachingProfileStore(
        std::make_shared<CoachingProfileStore>(std::make_shared<InMemorySecretStore>(), QStringLiteral("secret")));
    start(withRefs, Target::advisory);
    EXPECT_TRUE(service->contexts.last().contextRefs.isEmpty());
    manager.cancelGeneration();
}

// Proactive advice

TEST_F(AdvisoryManagerTest, GeneralPresetStreamsWithoutQuestionGuidance)
{
    bool done = false;
    auto task = runRealtime(&manager, QStringLiteral("[00:01] [Participant] How would you handle a breach?"), &done);
    ASSERT_EQ(service->streams.size(), 1);
    EXPECT_EQ(service->contexts[0].mode, AdvisoryMode::realtime);
    EXPECT_FALSE(service->contexts[0].userQuery);
    EXPECT_TRUE(model->detectedQuestion().isEmpty());
    EXPECT_FALSE(model->isShowingCoaching());
    service->last()->finish();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
}

TEST_F(AdvisoryManagerTest, InterviewQuestionShowsGuidanceAtOnceAndOnlyOnce)
{
    model->setCurrentPreset(CoachingPreset::interview());
    const QString label = CoachingPreset::interview().selfSpeakerLabel;
    const QString transcript = QStringLiteral("[00:01] [") + label + QStringLiteral("] Thanks for having me.\n")
        + QStringLiteral("[00:02] [Participant] How would you handle a breach at a bank?");
    bool done = false;
    auto task = runRealtime(&manager, transcript, &done);
    EXPECT_EQ(model->detectedQuestion(), QStringLiteral("How would you handle a breach at a bank?"));
    EXPECT_TRUE(model->isShowingCoaching());
    EXPECT_FALSE(model->matchedQuestion());
    EXPECT_EQ(model->coachingGuidance(),
              QStringLiteral("**Detected Question:** How would you handle a breach at a bank?\n\n**Suggested approach:** "
                             "Use STAR format. Reference specific frameworks and metrics from your experience."));
    EXPECT_EQ(service->streams.size(), 1);

    model->setCoachingGuidance(QStringLiteral("edited"));
    bool again = false;
    auto second = runRealtime(&manager, transcript, &again);
    EXPECT_EQ(model->coachingGuidance(), QStringLiteral("edited"));
    EXPECT_EQ(service->streams.size(), 2);
    service->last()->finish();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done && again; }));
}

TEST_F(AdvisoryManagerTest, MatchedPredictionGivesItsStarGuidance)
{
    model->setCurrentPreset(CoachingPreset::interview());
    JDAnalysis analysis;
    analysis.predictedQuestions = {InterviewQuestion(QStringLiteral("Incident Response"),
                                                     QStringLiteral("How would you handle a breach?"),
                                                     QStringLiteral("Regulated bank"), QStringLiteral("Contain first"))};
    model->setJdAnalysis(analysis);
    bool done = false;
    auto task = runRealtime(&manager, QStringLiteral("[00:02] [Participant] How would you handle a breach here?"), &done);
    ASSERT_TRUE(model->matchedQuestion());
    EXPECT_EQ(model->coachingGuidance(),
              QStringLiteral("**[Incident Response]** How would you handle a breach?\n\n**STAR Approach:** Contain "
                             "first\n\n**Why they're asking:** Regulated bank"));
    manager.cancelGeneration();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
}

TEST_F(AdvisoryManagerTest, AFreshCachedBriefAnswersTheQuestionWithoutAModel)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    DatabaseManager db(folder.filePath(QStringLiteral("briefs.db")));
    Account::install(std::make_shared<FixedAccount>(QStringLiteral("alice")));
    insertBrief(db, QStringLiteral("brief-1"), QDateTime::currentDateTimeUtc().addDays(1));
    manager.setQuestionBriefStore(std::make_shared<QuestionBriefStore>(db));
    model->setCurrentPreset(CoachingPreset::interview());

    bool done = false;
    auto task = runRealtime(&manager, QStringLiteral("[0] [Participant] How would you build the security program?"),
                            &done);
    EXPECT_TRUE(done);
    EXPECT_TRUE(service->streams.isEmpty());
    ASSERT_TRUE(model->matchedQuestion());
    EXPECT_EQ(model->matchedQuestion()->briefId(), QStringLiteral("brief-1"));
    EXPECT_TRUE(model->coachingGuidance().startsWith(QStringLiteral("**[Strategy]** How would you build")));

    // Without a brief the question goes to the model as usual.
    manager.setQuestionBriefStore(nullptr);
    model->setDetectedQuestion(QString());
    bool second = false;
    auto again = runRealtime(&manager, QStringLiteral("[0] [Participant] How would you build the security program?"),
                             &second);
    EXPECT_EQ(service->streams.size(), 1);
    manager.cancelGeneration();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return second; }));
    Account::install(nullptr);
}

TEST_F(AdvisoryManagerTest, AutomaticDepthNeedsMoreThanFortyPercent)
{
    model->setIsAutoDepthEnabled(true);
    bool done = false;
    // engineer 1 ("docker"), executive 1 ("board"), architect 0: confidence 0.5.
    auto task = runRealtime(&manager, QStringLiteral("docker board"), &done);
    EXPECT_EQ(model->suggestedDepth(), DepthLevel::engineer);
    manager.cancelGeneration();
    model->setSuggestedDepth(std::nullopt);
    model->setDepthSuggestionReason(QString());
    // Two engineer, two architect, one executive words: 2 / 5 = 0.4, not enough.
    bool second = false;
    auto other = runRealtime(&manager, QStringLiteral("docker kubernetes nist iso board"), &second);
    EXPECT_FALSE(model->suggestedDepth());
    EXPECT_TRUE(model->depthSuggestionReason().isEmpty());
    manager.cancelGeneration();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done && second; }));
}

TEST_F(AdvisoryManagerTest, GuidanceUpdatesWhileAnAnswerStreamsButNoProactiveStreamStarts)
{
    model->setCurrentPreset(CoachingPreset::interview());
    bool *answer = start(context(), Target::advisory);
    bool done = false;
    auto task = runRealtime(&manager, QStringLiteral("[00:02] [Participant] Why this role?"), &done);
    EXPECT_TRUE(done);
    EXPECT_EQ(model->detectedQuestion(), QStringLiteral("Why this role?"));
    EXPECT_EQ(service->streams.size(), 1);
    service->last()->finish();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *answer; }));
}

// Screen questions

TEST_F(AdvisoryManagerTest, ScreenQuestionChoosesItsQuestionAndSendsTheImage)
{
    manager.setScreenCapture([]() -> QCoro::Task<QString> { co_return QStringLiteral("SU1H"); });
    struct Case
    {
        std::optional<QString> query;
        bool coding;
        QString expected;
        bool expectedCoding;
    };
    const Case cases[] = {
        {std::nullopt, true, AdvisoryManager::codingScreenQuestion(), true},
        {QString(), false, AdvisoryManager::plainScreenQuestion(), false},
        {QStringLiteral("What is this chart?"), true, QStringLiteral("What is this chart?"), true},
    };
    for (const Case &c : cases) {
        bool done = false;
        auto task = runScreen(&manager, c.query, Target::advisory, c.coding, &done);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !service->streams.isEmpty() && !done; }));
        const AdvisoryContext &sent = service->contexts.last();
        EXPECT_EQ(sent.userQuery, c.expected);
        EXPECT_EQ(sent.isCodingCapture, c.expectedCoding);
        EXPECT_EQ(sent.imageBase64, QStringLiteral("SU1H"));
        EXPECT_EQ(sent.mode, AdvisoryMode::whatShouldISay);
        service->last()->finish();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
        service->streams.clear();
        service->contexts.clear();
    }
}

TEST_F(AdvisoryManagerTest, ACaptureFailureIsToldWithOnePrefix)
{
    manager.setScreenCapture([]() -> QCoro::Task<QString> {
        throw ScreenVisionManager::VisionError(ScreenVisionManager::VisionError::Case::captureFailed,
                                               QStringLiteral("The display returned no picture"));
        co_return QString();
    });
    bool done = false;
    auto task = runScreen(&manager, std::nullopt, Target::advisory, false, &done);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
    EXPECT_TRUE(model->advisoryNoticeText().startsWith(
        QStringLiteral("Couldn't capture the screen: The display returned no picture. ")))
        << model->advisoryNoticeText().toStdString();
    EXPECT_FALSE(model->advisoryNoticeText().contains(QStringLiteral("Screen capture failed")));
}

TEST_F(AdvisoryManagerTest, FailedScreenshotWritesTheAnswerTextOnlyForTheUsersOwnRequest)
{
    manager.setScreenCapture([]() -> QCoro::Task<QString> {
        throw ScreenVisionManager::VisionError(ScreenVisionManager::VisionError::Case::noDisplay);
        co_return QString();
    });
    bool done = false;
    auto task = runScreen(&manager, std::nullopt, Target::advisory, false, &done);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
    EXPECT_EQ(model->advisoryNoticeText(),
              AdvisoryManager::screenCaptureFailureText(QStringLiteral("No display available to capture")));
    EXPECT_EQ(model->advisoryNotice(), AdvisoryNotice::failure);
    EXPECT_FALSE(model->isStreamingTokens());

    // A proactive look that fails leaves the user's answer and its streaming flag alone.
    bool *answer = start(context(), Target::advisory);
    service->last()->yield(QStringLiteral("my answer"));
    done = false;
    auto proactive = runScreen(&manager, QStringLiteral("Anything?"), Target::realtime, false, &done);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
    EXPECT_EQ(model->advisoryText(), QStringLiteral("my answer"));
    EXPECT_TRUE(model->isStreamingTokens());
    EXPECT_TRUE(manager.lastError());
    service->last()->finish();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return *answer; }));

    // While panicked nothing is written or streamed.
    model->setIsPanicked(true);
    model->setAdvisoryText(QString());
    done = false;
    auto panicked = runScreen(&manager, std::nullopt, Target::advisory, false, &done);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
    EXPECT_TRUE(model->advisoryText().isEmpty());
    manager.setScreenCapture([]() -> QCoro::Task<QString> { co_return QStringLiteral("SU1H"); });
    done = false;
    const auto before = service->streams.size();
    auto captured = runScreen(&manager, std::nullopt, Target::advisory, false, &done);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
    EXPECT_EQ(service->streams.size(), before);
}

} // namespace
