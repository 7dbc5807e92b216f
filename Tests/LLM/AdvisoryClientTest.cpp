#include "AdvisoryError.h"
#include "AdvisoryRequestError.h"
#include "CoachingPreset.h"
#include "DemoChatReply.h"
#include "FakeChatService.h"
#include "FakeServer.h"
#include "OpenAIAdvisoryService.h"
#include "StandInServices.h"
#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoroTask>

using namespace std::chrono_literals;
using Answer = FakeChatService::Answer;

namespace {

struct Outcome
{
    QStringList pieces;
    std::exception_ptr error;
    bool ended = false;

    QString errorDescription() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const UserFacingError &e) {
            return e.description();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
    template<typename E>
    std::optional<E> errorAs() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

QCoro::Task<void> drain(std::shared_ptr<AdvisoryStream> stream, Outcome *outcome)
{
    try {
        while (const auto piece = co_await stream->next())
            outcome->pieces.append(*piece);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->ended = true;
}

AdvisoryContext context(AdvisoryMode mode = AdvisoryMode::whatShouldISay)
{
    return AdvisoryContext(QStringLiteral("[00:01] [Participant] How do you handle a breach?"),
                           QStringLiteral("What should I say?"), DepthLevel::executive, mode,
                           CoachingPreset::security());
}

class AdvisoryClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        chat = server.addModule<FakeChatService>();
        server.setRecording(true);
        ASSERT_TRUE(server.listen());
    }

    OpenAIAdvisoryService::Configuration configuration()
    {
        OpenAIAdvisoryService::Configuration config;
        config.baseURL = QUrl(QStringLiteral("https://api.openai.com/v1"));
        config.endpointOverride = QUrl(server.baseUrl().toString() + FakeChatService::path());
        config.model = QStringLiteral("fast-model");
        config.deliberationModel = QStringLiteral("deep-model");
        config.authProvider = [this]() -> QCoro::Task<std::optional<QString>> {
            ++tokenCalls;
            // A copy: GCC 12 moves from a member named in co_return.
            std::optional<QString> current = token;
            co_return current;
        };
        config.onUnauthorized = [this]() -> QCoro::Task<bool> {
            ++refreshCalls;
            token = QStringLiteral("token-2");
            co_return refreshSucceeds;
        };
        config.timings.backoffUnit = 1ms;
        config.timings.idleTimeout = 300ms;
        config.timings.requestTimeout = 5s;
        return config;
    }

    Outcome stream(OpenAIAdvisoryService &service, const AdvisoryContext &ctx = context())
    {
        Outcome outcome;
        auto s = service.generateAdvisoryStream(ctx);
        TestEnvironment::runTask(drain(s, &outcome));
        return outcome;
    }

    FakeServer server;
    FakeChatService *chat = nullptr;
    std::optional<QString> token = QStringLiteral("token-1");
    bool refreshSucceeds = true;
    int tokenCalls = 0;
    int refreshCalls = 0;
};

TEST_F(AdvisoryClientTest, BodyCarriesTheTypedFormForEachMode)
{
    struct Case
    {
        AdvisoryMode mode;
        bool coding;
        const char *model;
        int maxTokens;
        const char *raw;
    };
    const Case cases[] = {
        {AdvisoryMode::realtime, false, "fast-model", 350, "realtime"},
        {AdvisoryMode::whatShouldISay, false, "fast-model", 600, "response"},
        {AdvisoryMode::whatShouldISay, true, "fast-model", 1400, "response"},
        {AdvisoryMode::followUp, false, "fast-model", 400, "followup"},
        {AdvisoryMode::summary, false, "deep-model", 1200, "summary"},
        {AdvisoryMode::jobanalysis, false, "deep-model", 1000, "jobanalysis"},
    };
    OpenAIAdvisoryService service(configuration());
    for (const Case &c : cases) {
        chat->clearReceived();
        AdvisoryContext ctx = context(c.mode);
        ctx.isCodingCapture = c.coding;
        const Outcome outcome = stream(service, ctx);
        ASSERT_FALSE(outcome.error) << outcome.errorDescription().toStdString();
        ASSERT_EQ(chat->requestCount(), 1);
        const auto &body = chat->received().first().body;
        EXPECT_EQ(body["model"], c.model) << c.raw;
        EXPECT_EQ(chat->received().first().bearerToken, "token-1") << c.raw;
        EXPECT_EQ(body["max_tokens"], c.maxTokens) << c.raw;
        EXPECT_EQ(body["mode"], c.raw);
        EXPECT_EQ(body["temperature"], 0.7);
        EXPECT_EQ(body["preset_id"], "security");
        EXPECT_EQ(body["context_refs"], nlohmann::json::array());
        EXPECT_FALSE(body.contains("stream"));
        ASSERT_EQ(body["messages"].size(), 2u);
        EXPECT_EQ(body["messages"][0]["role"], "system");
        EXPECT_EQ(body["messages"][1]["role"], "user");
        EXPECT_TRUE(body["messages"][1]["content"].is_string());
    }
    const FakeHttpRequest &request = server.requests().last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("authorization"), "Bearer token-1");
    EXPECT_EQ(request.header("content-type"), "application/json");
}

TEST_F(AdvisoryClientTest, ScreenshotAndReferencesReachTheBody)
{
    OpenAIAdvisoryService service(configuration());
    AdvisoryContext ctx = context();
    ctx.imageBase64 = QStringLiteral("QUJD");
    ctx.contextRefs = {QStringLiteral("coaching_profile")};
    ASSERT_FALSE(stream(service, ctx).error);
    const auto &body = chat->received().first().body;
    EXPECT_EQ(body["context_refs"], nlohmann::json::array({"coaching_profile"}));
    const auto &content = body["messages"][1]["content"];
    ASSERT_TRUE(content.is_array());
    EXPECT_EQ(content[1]["image_url"]["url"], "data:image/jpeg;base64,QUJD");
}

TEST_F(AdvisoryClientTest, ReadsOnlyDataLinesWithTextAndStopsAtDone)
{
    chat->enqueue(Answer::lines({
        ": keep-alive",
        "event: message",
        "data:" + FakeChatService::chunkLine(QStringLiteral("no space")).mid(6).trimmed(),
        R"(data: {"choices":[{"delta":{"content":null}}]})",
        R"(data: {"choices":[{"delta":{}}]})",
        R"(data: {"choices":[{"delta":{"content":""}}]})",
        R"(data: {"choices":[]})",
        "data: not json",
        FakeChatService::chunkLine(QStringLiteral("Lead ")).trimmed(),
        "",
        FakeChatService::chunkLine(QStringLiteral("with risk.")).trimmed(),
        "data: [DONE]",
        FakeChatService::chunkLine(QStringLiteral("never")).trimmed(),
    }));
    OpenAIAdvisoryService service(configuration());
    const Outcome outcome = stream(service);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.pieces, (QStringList{QStringLiteral("Lead "), QStringLiteral("with risk.")}));
}

TEST_F(AdvisoryClientTest, BodyWithoutDataLinesEndsNormallyWithNothing)
{
    chat->enqueue(Answer::lines({": nothing here", ""}));
    OpenAIAdvisoryService service(configuration());
    const Outcome outcome = stream(service);
    EXPECT_TRUE(outcome.ended);
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(outcome.pieces.isEmpty());
}

TEST_F(AdvisoryClientTest, UnauthorizedRefreshesOnceAndResendsWithTheNewToken)
{
    chat->enqueueStatuses({401, 200});
    OpenAIAdvisoryService service(configuration());
    const Outcome outcome = stream(service);
    EXPECT_FALSE(outcome.error) << outcome.errorDescription().toStdString();
    EXPECT_FALSE(outcome.pieces.isEmpty());
    ASSERT_EQ(chat->requestCount(), 2);
    EXPECT_EQ(chat->received()[0].bearerToken, "token-1");
    EXPECT_EQ(chat->received()[1].bearerToken, "token-2");
    EXPECT_EQ(refreshCalls, 1);

    // A second 401 after the refresh fails at once.
    chat->clearReceived();
    chat->enqueueStatuses({401, 401, 200});
    const Outcome again = stream(service);
    EXPECT_EQ(chat->requestCount(), 2);
    EXPECT_EQ(again.errorDescription(), QStringLiteral("Advisory API error: HTTP 401: status 401"));
    const auto apiError = again.errorAs<AdvisoryError>();
    ASSERT_TRUE(apiError);
    EXPECT_EQ(apiError->recoverySuggestion(),
              QStringLiteral("Check your connection and that your account has access, then try again."));
}

TEST_F(AdvisoryClientTest, UnauthorizedWithoutAUsableRefreshIsNotResent)
{
    refreshSucceeds = false;
    chat->enqueueStatuses({401, 200});
    OpenAIAdvisoryService service(configuration());
    EXPECT_TRUE(stream(service).error);
    EXPECT_EQ(chat->requestCount(), 1);
    EXPECT_EQ(refreshCalls, 1);

    auto config = configuration();
    config.onUnauthorized = nullptr;
    OpenAIAdvisoryService withoutHandler(config);
    chat->clearReceived();
    chat->clearScript();
    chat->enqueueStatuses({401, 200});
    EXPECT_TRUE(stream(withoutHandler).error);
    EXPECT_EQ(chat->requestCount(), 1);
}

TEST_F(AdvisoryClientTest, SignedOutSendsAnEmptyBearer)
{
    token = std::nullopt;
    refreshSucceeds = false;
    chat->enqueueStatuses({401});
    OpenAIAdvisoryService service(configuration());
    EXPECT_TRUE(stream(service).error);
    EXPECT_EQ(server.requests().last().header("authorization"), "Bearer ");
    EXPECT_EQ(refreshCalls, 1);
}

TEST_F(AdvisoryClientTest, RateLimitAndServerErrorsBackOffAtMostTwice)
{
    chat->enqueueStatuses({429, 429, 429, 200});
    OpenAIAdvisoryService service(configuration());
    const Outcome limited = stream(service);
    EXPECT_EQ(chat->requestCount(), 3);
    EXPECT_EQ(limited.errorDescription(), QStringLiteral("Advisory API error: HTTP 429: status 429"));
    ASSERT_TRUE(limited.errorAs<AdvisoryError>());
    EXPECT_EQ(limited.errorAs<AdvisoryError>()->recoverySuggestion(),
              QStringLiteral("Rate limit exceeded. Wait a moment and try again."));

    chat->clearScript();
    chat->clearReceived();
    chat->enqueueStatuses({503, 200});
    const Outcome recovered = stream(service);
    EXPECT_FALSE(recovered.error);
    // The retried request gets the whole answer that fits it.
    EXPECT_EQ(recovered.pieces.join(QString()), DemoChatReply::text(chat->received().last().body));
    EXPECT_EQ(chat->requestCount(), 2);

    // A client error is never resent.
    chat->clearScript();
    chat->clearReceived();
    chat->enqueueStatuses({404, 200});
    EXPECT_TRUE(stream(service).error);
    EXPECT_EQ(chat->requestCount(), 1);
}

TEST_F(AdvisoryClientTest, RefreshAndBackOffTogetherSendFourTimesAtMost)
{
    chat->enqueueStatuses({401, 500, 500, 500, 200});
    OpenAIAdvisoryService service(configuration());
    const Outcome outcome = stream(service);
    EXPECT_EQ(chat->requestCount(), 4);
    EXPECT_EQ(outcome.errorDescription(), QStringLiteral("Advisory API error: HTTP 500: status 500"));
    EXPECT_EQ(outcome.errorAs<AdvisoryError>()->recoverySuggestion(),
              QStringLiteral("The OpenAI service is experiencing issues. Wait a moment and retry."));
}

TEST_F(AdvisoryClientTest, SilenceEndsInTheIdleTimeOut)
{
    chat->enqueue(Answer::stallAfter({QStringLiteral("partial ")}));
    OpenAIAdvisoryService service(configuration());
    const Outcome stalled = stream(service);
    EXPECT_EQ(stalled.pieces, QStringList{QStringLiteral("partial ")});
    const auto timedOut = stalled.errorAs<AdvisoryRequestError>();
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->errorCase(), AdvisoryRequestError::Case::timedOut);

    chat->enqueue(Answer::silence());
    const Outcome silent = stream(service);
    ASSERT_TRUE(silent.errorAs<AdvisoryRequestError>());
    EXPECT_EQ(silent.errorAs<AdvisoryRequestError>()->errorCase(), AdvisoryRequestError::Case::timedOut);
    EXPECT_EQ(silent.errorDescription(), QStringLiteral("The request timed out."));
}

TEST_F(AdvisoryClientTest, ATrickleLongerThanTheWholeRequestTimeOutFails)
{
    auto config = configuration();
    config.timings.requestTimeout = 200ms;
    OpenAIAdvisoryService service(config);
    chat->enqueue(Answer::deltas({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                                  QStringLiteral("e"), QStringLiteral("f")},
                                 80ms));
    const Outcome outcome = stream(service);
    ASSERT_TRUE(outcome.errorAs<AdvisoryRequestError>());
    EXPECT_EQ(outcome.errorAs<AdvisoryRequestError>()->errorCase(), AdvisoryRequestError::Case::timedOut);
    EXPECT_LT(outcome.pieces.size(), 6);
}

TEST_F(AdvisoryClientTest, OnlyABodyThatEndsProperlyEndsTheStreamNormally)
{
    using Framing = FakeHttpExchange::Framing;
    struct Case
    {
        const char *name;
        Answer answer;
        bool fails;
    };
    Answer chunked = Answer::deltas({QStringLiteral("whole")});
    Answer withLength = chunked;
    withLength.framing = Framing::contentLength;
    // Without [DONE]: the body's own end is all that tells it is whole.
    Answer chunkedNoDone = Answer::lines({FakeChatService::chunkLine(QStringLiteral("whole"))});
    Answer lengthNoDone = chunkedNoDone;
    lengthNoDone.framing = Framing::contentLength;
    const Case cases[] = {
        {"chunked, last chunk sent", chunked, false},
        {"length, all bytes sent", withLength, false},
        {"chunked without [DONE], last chunk sent", chunkedNoDone, false},
        {"length without [DONE], all bytes sent", lengthNoDone, false},
        {"chunked, cut after a whole chunk", Answer::cutAfter({QStringLiteral("half")}, Framing::chunked), true},
        {"length, cut short", Answer::cutAfter({QStringLiteral("half")}, Framing::contentLength), true},
    };
    OpenAIAdvisoryService service(configuration());
    for (const Case &c : cases) {
        chat->enqueue(c.answer);
        const Outcome outcome = stream(service);
        if (c.fails) {
            const auto lost = outcome.errorAs<AdvisoryRequestError>();
            ASSERT_TRUE(lost) << c.name << ": " << outcome.errorDescription().toStdString() << " pieces "
                              << outcome.pieces.join(u'|').toStdString();
            EXPECT_EQ(lost->errorCase(), AdvisoryRequestError::Case::transport) << c.name;
            EXPECT_EQ(outcome.errorDescription(), QStringLiteral("The network connection was lost.")) << c.name;
        } else {
            EXPECT_FALSE(outcome.error) << c.name << ": " << outcome.errorDescription().toStdString();
            EXPECT_EQ(outcome.pieces, QStringList{QStringLiteral("whole")}) << c.name;
        }
    }
}

TEST_F(AdvisoryClientTest, ACutBodyFailsWhateverTheStatusAndInTheAnalysesToo)
{
    using Framing = FakeHttpExchange::Framing;
    // An error answer whose body breaks off: the reading failure, at once, not a retry of its status.
    Answer cutError = Answer::cutAfter({QStringLiteral("x")}, Framing::contentLength);
    cutError.status = 503;
    OpenAIAdvisoryService service(configuration());
    chat->enqueue(cutError);
    const Outcome outcome = stream(service);
    ASSERT_TRUE(outcome.errorAs<AdvisoryRequestError>()) << outcome.errorDescription().toStdString();
    EXPECT_EQ(outcome.errorAs<AdvisoryRequestError>()->errorCase(), AdvisoryRequestError::Case::transport);
    EXPECT_EQ(chat->requestCount(), 1);

    // The job-description analysis reads the same stream: a cut one is no analysis.
    for (const Framing framing : {Framing::chunked, Framing::contentLength}) {
        chat->enqueue(Answer::cutAfter({QStringLiteral("Partial analysis")}, framing));
        Outcome analysis;
        try {
            TestEnvironment::runTask(service.analyzeJD(QStringLiteral("Head of security")));
        } catch (...) {
            analysis.error = std::current_exception();
        }
        ASSERT_TRUE(analysis.errorAs<AdvisoryRequestError>());
        EXPECT_EQ(analysis.errorAs<AdvisoryRequestError>()->errorCase(), AdvisoryRequestError::Case::transport);
    }
}

TEST_F(AdvisoryClientTest, ARefusedConnectionFails)
{
    auto config = configuration();
    config.endpointOverride = QUrl(QStringLiteral("http://127.0.0.1:1/v2/llm/chat"));
    OpenAIAdvisoryService unreachable(config);
    const Outcome refused = stream(unreachable);
    ASSERT_TRUE(refused.errorAs<AdvisoryRequestError>());
    EXPECT_EQ(refused.errorAs<AdvisoryRequestError>()->errorCase(), AdvisoryRequestError::Case::transport);
}

TEST_F(AdvisoryClientTest, LinesEndAtLineFeedCarriageReturnOrBoth)
{
    const QByteArray a = FakeChatService::chunkLine(QStringLiteral("one ")).trimmed();
    const QByteArray b = FakeChatService::chunkLine(QStringLiteral("two")).trimmed();
    struct Case
    {
        const char *name;
        QList<QByteArray> pieces;
    };
    const Case cases[] = {
        {"LF", {a + "\n\n" + b + "\n\ndata: [DONE]\n\n"}},
        {"CR LF", {a + "\r\n\r\n" + b + "\r\n\r\ndata: [DONE]\r\n\r\n"}},
        {"lone CR", {a + "\r\r" + b + "\r\rdata: [DONE]\r\r"}},
        {"lone CR without blank lines", {a + "\r" + b + "\r"}},
        {"mixed", {a + "\r\n" + b + "\rdata: [DONE]\n"}},
        // A CR at the end of one read and its LF at the start of the next are one break.
        {"CR LF split across reads", {a + "\r", "\n" + b + "\r", "\ndata: [DONE]\r", "\n"}},
    };
    OpenAIAdvisoryService service(configuration());
    for (const Case &c : cases) {
        Answer answer;
        for (const QByteArray &piece : c.pieces)
            answer.pieces.append({piece, 20ms});
        chat->enqueue(answer);
        const Outcome outcome = stream(service);
        EXPECT_FALSE(outcome.error) << c.name;
        EXPECT_EQ(outcome.pieces, (QStringList{QStringLiteral("one "), QStringLiteral("two")})) << c.name;
    }
}

// A line that never ends, a body of lines that never ends, or an answer that
// announces more than the body cap fails at its cap with the reading failure,
// streamed or not; a line just under the cap, in many small reads, still
// arrives whole.
TEST_F(AdvisoryClientTest, ALineOrBodyPastItsCapFailsTheRequest)
{
    constexpr qsizetype kLineCap = 64 * 1024;
    constexpr qint64 kBodyCap = 512 * 1024;
    // About 1 MB each, then the connection stays open.
    Answer endlessLine;
    endlessLine.pieces.append({"data: ", 0ms});
    for (int i = 0; i < 64; ++i)
        endlessLine.pieces.append({QByteArray(16 * 1024, 'x'), 0ms});
    endlessLine.end = false;
    // Whole, but over the cap: it fails even when it arrives in one read.
    Answer wholeLongLine;
    wholeLongLine.pieces.append({"data: " + QByteArray(kLineCap + 1, 'x') + "\rdata: [DONE]\r", 0ms});
    Answer endlessBody;
    for (int i = 0; i < 64; ++i)
        endlessBody.pieces.append({QByteArray(": keep-alive\r\n").repeated(1260), 0ms});
    endlessBody.end = false;
    const Answer largeError = Answer::error(500, QByteArray(kBodyCap + 1, 'e'), "text/plain");

    enum class Way { stream, analysis, directAnalysis };
    struct Case
    {
        const char *name;
        Answer answer;
        Way way;
    };
    const Case cases[] = {
        {"endless line", endlessLine, Way::stream},
        {"whole line over the cap", wholeLongLine, Way::stream},
        {"endless body of short lines", endlessBody, Way::stream},
        {"error answer longer than the cap", largeError, Way::stream},
        {"endless line in the analysis", endlessLine, Way::analysis},
        {"endless body in the analysis read whole", endlessBody, Way::directAnalysis},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chat->clearReceived();
        auto config = configuration();
        config.replyCaps = {kLineCap, kBodyCap};
        // Only the caps end these answers: a loaded machine can hold the
        // stand-in's next piece back longer than the fixture's short idle time.
        config.timings.idleTimeout = 1min;
        config.timings.requestTimeout = 1min;
        if (c.way == Way::directAnalysis)
            config.authProvider = nullptr;
        OpenAIAdvisoryService service(config);
        chat->enqueue(c.answer);
        Outcome outcome;
        if (c.way == Way::stream) {
            outcome = stream(service);
        } else {
            try {
                TestEnvironment::runTask(service.analyzeJD(QStringLiteral("jd")));
            } catch (...) {
                outcome.error = std::current_exception();
            }
        }
        const auto failure = outcome.errorAs<AdvisoryRequestError>();
        ASSERT_TRUE(failure) << outcome.errorDescription().toStdString();
        EXPECT_EQ(failure->errorCase(), AdvisoryRequestError::Case::decoding);
        EXPECT_EQ(outcome.errorDescription(),
                  QStringLiteral("The data couldn't be read because it isn't in the correct format."));
        EXPECT_TRUE(outcome.pieces.isEmpty());
        EXPECT_EQ(chat->requestCount(), 1);
    }

    // Just under the cap, in reads of 1 KB.
    const QString text(kLineCap - 200, QLatin1Char('w'));
    const QByteArray line = FakeChatService::chunkLine(text);
    ASSERT_LE(line.trimmed().size(), kLineCap);
    Answer longLine;
    for (qsizetype at = 0; at < line.size(); at += 1024)
        longLine.pieces.append({line.mid(at, 1024), at % (16 * 1024) == 0 ? 1ms : 0ms});
    longLine.pieces.append({"data: [DONE]\n\n", 0ms});
    auto config = configuration();
    config.replyCaps = {kLineCap, kBodyCap};
    OpenAIAdvisoryService service(config);
    chat->enqueue(longLine);
    const Outcome outcome = stream(service);
    EXPECT_FALSE(outcome.error) << outcome.errorDescription().toStdString();
    EXPECT_EQ(outcome.pieces, QStringList{text});
}

TEST_F(AdvisoryClientTest, CancelledRequestSendsNothingMore)
{
    // Cancelled during the back-off wait: the resend never happens.
    auto config = configuration();
    config.timings.backoffUnit = 150ms;
    OpenAIAdvisoryService service(config);
    chat->enqueueStatuses({429, 200});
    auto s = service.generateAdvisoryStream(context());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return chat->requestCount() == 1; }));
    Outcome outcome;
    auto reading = drain(s, &outcome);
    s->terminate();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return outcome.ended; }));
    EXPECT_TRUE(outcome.pieces.isEmpty());
    EXPECT_FALSE(outcome.error);
    // The producer ends after its wait without asking for a token or sending again.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return s->hasProducerEnded(); }));
    EXPECT_EQ(chat->requestCount(), 1);
    EXPECT_EQ(tokenCalls, 1);
}

TEST_F(AdvisoryClientTest, CancelledWhileStreamingClosesTheConnection)
{
    chat->enqueue(Answer::stallAfter({QStringLiteral("first")}));
    OpenAIAdvisoryService service(configuration());
    auto s = service.generateAdvisoryStream(context());
    Outcome outcome;
    auto reading = drain(s, &outcome);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return outcome.pieces.size() == 1; }));
    s->terminate();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return outcome.ended; }));
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(chat->requestCount(), 1);
}

TEST_F(AdvisoryClientTest, StandInBackendChecksTheAccountToken)
{
    StandInServices services;
    services.setRecording(true);
    ASSERT_TRUE(services.listen());
    services.auth()->addAccount(QStringLiteral("user@example.com"));
    const auto session = services.auth()->createSession(QStringLiteral("user@example.com"));
    auto config = configuration();
    config.endpointOverride = QUrl(services.baseUrl().toString() + FakeChatService::path());
    token = session.accessToken;
    OpenAIAdvisoryService service(config);
    const Outcome signedIn = stream(service);
    EXPECT_FALSE(signedIn.error);
    EXPECT_EQ(signedIn.pieces.join(QString()), DemoChatReply::text(services.chat()->received().last().body));
    EXPECT_TRUE(signedIn.pieces.join(QString()).contains(QLatin1String("local stand-in"), Qt::CaseInsensitive));

    token = QStringLiteral("stale");
    refreshSucceeds = false;
    const Outcome stale = stream(service);
    EXPECT_EQ(stale.errorDescription(), QStringLiteral("Advisory API error: HTTP 401: invalid or expired token"));
}

// Job-description requests

class JDAnalysisClientTest : public AdvisoryClientTest
{
protected:
    static QString analysisJson(bool withQuestions = true, const char *equity = "true")
    {
        QString text = QStringLiteral(
                           R"({"strategicChallenges":["Scale the program"],"starPrompts":[{"situation":"S","question":"Q"}],)"
                           R"("regulatoryFrameworks":["NIST CSF"],"executiveTone":"Risk-Focused","companyIntel":"Fintech",)"
                           R"("compensationIntel":{"salaryRange":null,"equityMentioned":%1,"bonusStructure":null,"negotiationContext":"n"})")
                           .arg(QLatin1String(equity));
        if (withQuestions)
            text += QStringLiteral(
                R"(,"predictedQuestions":[{"category":"Leadership","question":"How do you build a team?","reasoning":"r","starApproach":"s"}])");
        return text + QLatin1Char('}');
    }
};

TEST_F(JDAnalysisClientTest, FreeTextAnalysisJoinsTheStreamAndSendsItsOwnBody)
{
    chat->enqueue(Answer::deltas({QStringLiteral("[STRATEGIC CHALLENGES]\n"), QStringLiteral("1. Scale")}));
    OpenAIAdvisoryService service(configuration());
    const QString text = TestEnvironment::runTask(service.analyzeJD(QString()));
    EXPECT_EQ(text, QStringLiteral("[STRATEGIC CHALLENGES]\n1. Scale"));
    const auto &body = chat->received().first().body;
    EXPECT_EQ(body["model"], "deep-model");
    EXPECT_EQ(body["max_tokens"], 800);
    EXPECT_EQ(body["temperature"], 0.5);
    EXPECT_FALSE(body.contains("mode"));
    EXPECT_FALSE(body.contains("context_refs"));
    EXPECT_EQ(body["messages"][0]["content"], "You are an expert executive recruiter and career coach.");
    // An empty description is still sent, between the fixed texts.
    EXPECT_TRUE(QString::fromStdString(body["messages"][1]["content"].get<std::string>())
                    .startsWith(QStringLiteral("Analyze the following Job Description for the target role:\n\n\n\n")));
}

TEST_F(JDAnalysisClientTest, EmptyReplyAndRateLimitFailAtOnce)
{
    OpenAIAdvisoryService service(configuration());
    chat->enqueue(Answer::lines({"data: [DONE]"}));
    try {
        TestEnvironment::runTask(service.analyzeJD(QStringLiteral("jd")));
        FAIL() << "expected an error";
    } catch (const AdvisoryError &error) {
        EXPECT_EQ(error.description(), QStringLiteral("Advisory API error: Empty response from the coaching service"));
    }
    chat->clearReceived();
    chat->enqueueStatuses({429, 200});
    try {
        TestEnvironment::runTask(service.analyzeJD(QStringLiteral("jd")));
        FAIL() << "expected an error";
    } catch (const AdvisoryError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("HTTP 429: status 429"));
    }
    EXPECT_EQ(chat->requestCount(), 1);
}

TEST_F(JDAnalysisClientTest, StructuredAnalysisDecodesAfterOneRefresh)
{
    chat->enqueueStatuses({401});
    chat->enqueue(Answer::deltas({analysisJson().left(40), analysisJson().mid(40)}));
    OpenAIAdvisoryService service(configuration());
    const JDAnalysis analysis = TestEnvironment::runTask(service.analyzeJDStructured(QStringLiteral("CISO role")));
    EXPECT_EQ(chat->requestCount(), 2);
    EXPECT_EQ(analysis.executiveTone, QStringLiteral("Risk-Focused"));
    EXPECT_FALSE(analysis.compensationIntel.salaryRange.has_value());
    ASSERT_EQ(analysis.predictedQuestions.size(), 1);
    const auto &body = chat->received().last().body;
    EXPECT_EQ(body["model"], "gpt-4o-2024-08-06");
    EXPECT_EQ(body["temperature"], 0.3);
    EXPECT_FALSE(body.contains("max_tokens"));
    EXPECT_EQ(body["response_format"]["json_schema"]["name"], "jd_analysis");
    EXPECT_EQ(body["response_format"]["json_schema"]["strict"], true);
    const auto &schema = body["response_format"]["json_schema"]["schema"];
    EXPECT_EQ(schema["required"].size(), 7u);
    EXPECT_EQ(schema["properties"]["compensationIntel"]["properties"]["salaryRange"]["type"],
              nlohmann::json::array({"string", "null"}));
}

TEST_F(JDAnalysisClientTest, StructuredReplyThatDoesNotFitFailsToDecode)
{
    OpenAIAdvisoryService service(configuration());
    for (const QString &reply : {analysisJson(false), analysisJson(true, "\"yes\""),
                                 QStringLiteral("```json\n") + analysisJson() + QStringLiteral("\n```")}) {
        chat->enqueue(Answer::deltas({reply}));
        try {
            TestEnvironment::runTask(service.analyzeJDStructured(QStringLiteral("jd")));
            ADD_FAILURE() << "decoded: " << reply.toStdString();
        } catch (const AdvisoryRequestError &error) {
            EXPECT_EQ(error.errorCase(), AdvisoryRequestError::Case::decoding);
        }
    }
}

// Error texts

TEST(AdvisoryErrorText, ParsesErrorBodies)
{
    struct Case
    {
        QByteArray body;
        int status;
        const char *expected;
    };
    const Case cases[] = {
        {R"({"error":{"message":"quota"}})", 429, "HTTP 429: quota"},
        {R"({"detail":"bad preset"})", 422, "HTTP 422: bad preset"},
        {R"({"detail":{"code":"x"}})", 400, R"(HTTP 400: {"code":"x"})"},
        {"oops", 502, "HTTP 502: oops"},
        {"", 500, "HTTP 500: "},
        {R"(["a"])", 400, R"(HTTP 400: ["a"])"},
        {R"({"error":"flat"})", 400, R"(HTTP 400: {"error":"flat"})"},
        {QByteArray("\xff\xfe\xfd", 3), 500, "HTTP 500: No response body"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OpenAIAdvisoryService::parseOpenAIError(c.body, c.status), QString::fromUtf8(c.expected));
}

TEST(AdvisoryErrorText, DescriptionsAndSuggestions)
{
    EXPECT_EQ(AdvisoryError::apiError(QStringLiteral("x")).description(), QStringLiteral("Advisory API error: x"));
    EXPECT_EQ(AdvisoryError::apiError(QStringLiteral("x")).recoverySuggestion(),
              QStringLiteral("Verify your API key and network connection, then try again."));
    EXPECT_EQ(AdvisoryError::networkError(QStringLiteral("offline")).description(),
              QStringLiteral("Network error: offline"));
    EXPECT_EQ(AdvisoryError::networkError(QStringLiteral("offline")).recoverySuggestion(),
              QStringLiteral("Check your internet connection and try again."));
    EXPECT_EQ(AdvisoryError::noContext().description(), QStringLiteral("No conversation context available"));
    EXPECT_EQ(AdvisoryError::noContext().recoverySuggestion(),
              QStringLiteral("Start or join a call so the app can capture conversation context."));
}

TEST(AdvisoryEndpoint, BuiltFromTheBaseUnlessOverridden)
{
    OpenAIAdvisoryService::Configuration config;
    config.baseURL = QUrl(QStringLiteral("https://backend.example/v1/"));
    EXPECT_EQ(OpenAIAdvisoryService(config).endpoint(), QUrl(QStringLiteral("https://backend.example/v1/chat/completions")));
    config.baseURL = QUrl();
    EXPECT_EQ(OpenAIAdvisoryService(config).endpoint(), OpenAIAdvisoryService::publicChatCompletionsURL());
    config.endpointOverride = QUrl(QStringLiteral("https://backend.example/v2/llm/chat"));
    const OpenAIAdvisoryService overridden(config);
    EXPECT_EQ(overridden.endpoint(), *config.endpointOverride);
    EXPECT_EQ(overridden.legacyEndpoint(), *config.endpointOverride);
}

} // namespace
