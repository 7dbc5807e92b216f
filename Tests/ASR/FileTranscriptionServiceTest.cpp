#include "AppVersion.h"
#include "RecordingClock.h"
#include "StandInServices.h"
#include "TestEnvironment.h"
#include "TranscriptCleanupService.h"
#include "TranscriptionError.h"
#include "TricklingServer.h"
#include "WhisperAPIService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

const QByteArray kWav = QByteArray("RIFF\x24\x00\x00\x00WAVEdata", 16) + QByteArray(64, '\x01');

class FileTranscriptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services.setRecording(true);
        ASSERT_TRUE(services.listen());
    }

    WhisperAPIService uploader(const QString &key = FakeOpenAIService::defaultApiKey())
    {
        return WhisperAPIService(key, services.baseUrl(), clock);
    }
    void script(const FakeReply &reply)
    {
        services.server()->enqueueReply("POST", FakeOpenAIService::transcriptionsPath(), reply);
    }
    int uploads() const { return int(services.server()->requestsTo(FakeOpenAIService::transcriptionsPath()).size()); }
    // The waits between attempts (the idle watches of each request left out).
    std::vector<std::chrono::milliseconds> backoffs() const
    {
        std::vector<std::chrono::milliseconds> waits;
        for (const auto wait : clock->waitsAtLeast(500ms))
            if (wait < 5000ms)
                waits.push_back(wait);
        return waits;
    }

    // Runs an upload to its end; the error it threw, if any.
    std::optional<TranscriptionError> failureOf(WhisperAPIService &service, const QString &prompt = QString())
    {
        try {
            runTask(service.transcribe(kWav, prompt), 20s);
        } catch (const TranscriptionError &error) {
            return error;
        }
        return std::nullopt;
    }

    StandInServices services;
    std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>(0.01);
};

} // namespace

TEST_F(FileTranscriptionTest, MultipartBodyIsByteExact)
{
    const QByteArray expected = "--B\r\n"
                                "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
                                "Content-Type: audio/wav\r\n\r\n"
                                "WAVBYTES\r\n"
                                "--B\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nwhisper-1\r\n"
                                "--B\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nen\r\n"
                                "--B\r\nContent-Disposition: form-data; name=\"temperature\"\r\n\r\n0\r\n"
                                "--B\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\nSo far: caf\xc3\xa9\r\n"
                                "--B\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\njson\r\n"
                                "--B--\r\n";
    EXPECT_EQ(WhisperAPIService::multipartBody("B", "WAVBYTES", QStringLiteral("So far: café")), expected);
    const QByteArray withoutPrompt = WhisperAPIService::multipartBody("B", "WAVBYTES", QString());
    EXPECT_FALSE(withoutPrompt.contains("name=\"prompt\""));
    EXPECT_TRUE(WhisperAPIService::multipartBody("B", "WAVBYTES", QStringLiteral(" ")).contains("name=\"prompt\""));
}

TEST_F(FileTranscriptionTest, UploadsTheFormWithTheKeyAndReturnsTheTextAsGiven)
{
    services.openAI()->enqueueTranscript(QStringLiteral("  We ship on Friday. "));
    auto service = uploader();
    EXPECT_EQ(service.endpoint().path(), QStringLiteral("/v1/audio/transcriptions"));
    EXPECT_EQ(runTask(service.transcribe(kWav, QStringLiteral("Security call."))), QStringLiteral("  We ship on Friday. "));
    ASSERT_EQ(services.openAI()->uploads().size(), 1);
    const auto &upload = services.openAI()->uploads()[0];
    EXPECT_TRUE(upload.wellFormed);
    EXPECT_EQ(upload.bearerToken, FakeOpenAIService::defaultApiKey().toUtf8());
    EXPECT_EQ(upload.boundary.size(), 36);
    EXPECT_EQ(upload.boundary, upload.boundary.toUpper());
    EXPECT_EQ(upload.file, kWav);
    EXPECT_EQ(upload.fileName, "audio.wav");
    EXPECT_EQ(upload.fileContentType, "audio/wav");
    QStringList names;
    for (const auto &field : upload.fields)
        names << field.first;
    EXPECT_EQ(names, (QStringList{QStringLiteral("model"), QStringLiteral("language"), QStringLiteral("temperature"),
                                  QStringLiteral("prompt"), QStringLiteral("response_format")}));
    EXPECT_EQ(upload.field(QStringLiteral("prompt")), "Security call.");
    EXPECT_EQ(services.server()->requestsTo(FakeOpenAIService::transcriptionsPath())[0].header("User-Agent"),
              AppVersion::userAgent());

    // The prompt-less call sends no prompt part.
    runTask(service.transcribe(kWav));
    EXPECT_FALSE(services.openAI()->uploads()[1].hasField(QStringLiteral("prompt")));
}

TEST_F(FileTranscriptionTest, ClientErrorsAndRedirectsFailAfterOneRequest)
{
    struct Case {
        FakeReply reply;
        int status;
        QString description;
        QString suggestion;
    };
    FakeReply redirect = FakeReply::text(302, "moved");
    redirect.headers = {{"Location", "http://127.0.0.2:9/v1/audio/transcriptions"}};
    const Case cases[] = {
        {FakeReply::text(401, "bad key"), 401, QStringLiteral("API error (401): bad key"),
         QStringLiteral("Check your OpenAI API key in Settings.")},
        {FakeReply::text(429, "slow down"), 429, QStringLiteral("API error (429): slow down"),
         QStringLiteral("Rate limit exceeded. Wait a moment and try again.")},
        {FakeReply::text(400, "bad form"), 400, QStringLiteral("API error (400): bad form"),
         QStringLiteral("An API error occurred. Verify your API key and network connection.")},
        {redirect, 302, QStringLiteral("API error (302): moved"),
         QStringLiteral("An API error occurred. Verify your API key and network connection.")},
    };
    for (const Case &c : cases) {
        services.server()->clearRequests();
        script(c.reply);
        auto service = uploader();
        const auto failure = failureOf(service);
        ASSERT_TRUE(failure) << c.status;
        EXPECT_EQ(failure->kind(), TranscriptionError::Kind::ApiError);
        EXPECT_EQ(failure->statusCode(), c.status);
        EXPECT_EQ(failure->description(), c.description);
        EXPECT_EQ(failure->recoverySuggestion(), std::optional<QString>(c.suggestion));
        EXPECT_EQ(uploads(), 1) << c.status;
    }
    EXPECT_TRUE(backoffs().empty());
}

TEST_F(FileTranscriptionTest, ServerErrorsAreTriedThreeTimesWithGrowingWaits)
{
    for (int i = 0; i < 3; ++i)
        script(FakeReply::text(503, "busy"));
    auto service = uploader();
    const auto failure = failureOf(service);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description(), QStringLiteral("API error (503): busy"));
    EXPECT_EQ(failure->recoverySuggestion(),
              std::optional<QString>(QStringLiteral("The OpenAI service is experiencing issues. Wait a moment and retry.")));
    EXPECT_EQ(uploads(), 3);
    const auto waits = backoffs();
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_GE(waits[0], 1000ms);
    EXPECT_LT(waits[0], 1200ms);
    EXPECT_GE(waits[1], 2000ms);
    EXPECT_LT(waits[1], 2400ms);

    // A server error followed by success returns the text.
    services.server()->clearRequests();
    script(FakeReply::text(500, "oops"));
    services.openAI()->enqueueTranscript(QStringLiteral("second time lucky"));
    EXPECT_EQ(runTask(service.transcribe(kWav, QString()), 20s), QStringLiteral("second time lucky"));
    EXPECT_EQ(uploads(), 2);
}

TEST_F(FileTranscriptionTest, UnreadableRepliesAreRetriedThenReported)
{
    struct Case {
        FakeReply reply;
        TranscriptionError::Kind kind;
        QString description;
    };
    const Case cases[] = {
        {FakeReply::json(200, "not json"), TranscriptionError::Kind::Decoding, {}},
        {FakeReply::json(200, "{\"txt\": \"x\"}"), TranscriptionError::Kind::Decoding, {}},
        {FakeReply::text(500, QByteArray("\xff\xfe bad", 6)), TranscriptionError::Kind::ApiError,
         QStringLiteral("API error (500): Unknown error")},
        {FakeReply::json(200, "{\"text\": \"" + QByteArray(1100 * 1024, 'a') + "\"}"),
         TranscriptionError::Kind::InvalidResponse, QStringLiteral("Invalid response from transcription service")},
    };
    for (const Case &c : cases) {
        services.server()->clearRequests();
        for (int i = 0; i < 3; ++i)
            script(c.reply);
        auto service = uploader();
        const auto failure = failureOf(service);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), c.kind);
        if (!c.description.isEmpty()) {
            EXPECT_EQ(failure->description(), c.description);
        }
        EXPECT_EQ(uploads(), 3);
    }
}

TEST_F(FileTranscriptionTest, AStalledRequestTimesOutOnTheClockAndIsRetried)
{
    clock = std::make_shared<RecordingClock>(0.005); // 60 s become 300 ms
    for (int i = 0; i < 3; ++i)
        script(FakeReply::stall());
    auto service = uploader();
    const auto failure = failureOf(service);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), TranscriptionError::Kind::Transport);
    EXPECT_EQ(failure->description(), QStringLiteral("The request timed out."));
    EXPECT_EQ(uploads(), 3);
    EXPECT_GE(clock->waitsAtLeast(60000ms).size(), 3u);
}

// A server that keeps its answer coming a byte at a time never lets the idle
// time-out fire: the total one ends each attempt, and the connection.
TEST_F(FileTranscriptionTest, ATrickledAnswerEndsAtTheTotalTimeOut)
{
    TricklingServer trickle(TricklingServer::Pace::slow); // a byte every 20 ms
    ASSERT_TRUE(trickle.listen());
    clock = std::make_shared<RecordingClock>(0.005); // idle 60 s become 300 ms, the whole 120 s 600 ms
    WhisperAPIService service(FakeOpenAIService::defaultApiKey(), trickle.baseUrl(), clock);
    const auto failure = failureOf(service);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), TranscriptionError::Kind::Transport);
    EXPECT_EQ(failure->description(), QStringLiteral("The request timed out."));
    EXPECT_EQ(trickle.requestCount(), 3);
    EXPECT_EQ(clock->waitsAtLeast(120000ms).size(), 3u);
    EXPECT_TRUE(waitUntil([&] { return trickle.openConnections() == 0; }, 5s));
}

TEST_F(FileTranscriptionTest, ACancelledUploadStopsAtOnceWithoutRetry)
{
    script(FakeReply::stall());
    auto service = uploader();
    auto cancel = std::make_shared<CancellationFlag>();
    std::optional<TranscriptionError> failure;
    bool done = false;
    // The lambda outlives its suspended coroutine, which refers to its captures.
    auto upload = [&]() -> QCoro::Task<void> {
        try {
            co_await service.transcribe(kWav, QString(), cancel);
        } catch (const TranscriptionError &error) {
            failure = error;
        }
        done = true;
    };
    auto running = upload();
    ASSERT_TRUE(waitUntil([&] { return uploads() == 1; }));
    cancel->cancel();
    ASSERT_TRUE(waitUntil([&] { return done; }, 2s));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), TranscriptionError::Kind::Cancelled);
    EXPECT_EQ(uploads(), 1);
    EXPECT_TRUE(backoffs().empty());
}

TEST_F(FileTranscriptionTest, AWrongKeyIsRefusedByTheStandIn)
{
    auto service = uploader(QStringLiteral("sk-wrong"));
    const auto failure = failureOf(service);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 401);
    EXPECT_EQ(uploads(), 1);
}

// ---- Cleanup request ----

namespace {

class CleanupTest : public FileTranscriptionTest
{
protected:
    QString clean(const QString &text)
    {
        TranscriptCleanupService service(services.baseUrl(), clock);
        return runTask(service.cleanup(text, FakeOpenAIService::defaultApiKey()), 20s);
    }
    void scriptCleanup(const FakeReply &reply)
    {
        services.server()->enqueueReply("POST", FakeOpenAIService::chatCompletionsPath(), reply);
    }
    static FakeReply answer(const nlohmann::json &content)
    {
        const nlohmann::json body = {{"choices", nlohmann::json::array({{{"message", {{"content", content}}}}})}};
        return FakeReply::json(200, QByteArray::fromStdString(body.dump()));
    }
    int requests() const { return int(services.server()->requestsTo(FakeOpenAIService::chatCompletionsPath()).size()); }
};

} // namespace

TEST_F(CleanupTest, ShortTextsAreNotSentAndLongerOnesCarryTheFixedRequest)
{
    EXPECT_EQ(clean(QStringLiteral("0123456789")), QStringLiteral("0123456789"));
    EXPECT_EQ(clean(QStringLiteral("ééééééééé\U0001F600")), QStringLiteral("ééééééééé\U0001F600"));
    EXPECT_EQ(requests(), 0);

    services.openAI()->enqueueCleanup(QStringLiteral("  So we ship it.\n"));
    EXPECT_EQ(clean(QStringLiteral("so um we ship it")), QStringLiteral("So we ship it."));
    ASSERT_EQ(requests(), 1);
    const auto request = services.server()->requestsTo(FakeOpenAIService::chatCompletionsPath())[0];
    EXPECT_EQ(request.bearerToken(), FakeOpenAIService::defaultApiKey().toUtf8());
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), AppVersion::userAgent());
    const auto body = services.openAI()->cleanupRequests()[0];
    EXPECT_EQ(body["model"], "gpt-4o-mini");
    EXPECT_EQ(body["max_tokens"], 500);
    EXPECT_TRUE(body["max_tokens"].is_number_integer());
    EXPECT_EQ(body["temperature"], 0);
    EXPECT_TRUE(body["temperature"].is_number_integer());
    ASSERT_EQ(body["messages"].size(), 2u);
    EXPECT_EQ(body["messages"][0]["role"], "system");
    EXPECT_EQ(body["messages"][0]["content"].get<std::string>().size(), 436u);
    EXPECT_EQ(QString::fromStdString(body["messages"][0]["content"].get<std::string>()).count(QLatin1Char('\n')), 8);
    EXPECT_EQ(body["messages"][1]["role"], "user");
    EXPECT_EQ(body["messages"][1]["content"], "so um we ship it");
}

TEST_F(CleanupTest, EveryFailureKeepsTheOriginal)
{
    const QString original = QStringLiteral("we need um more time");
    FakeReply redirect = FakeReply::text(301, "");
    redirect.headers = {{"Location", "http://127.0.0.2:9/v1/chat/completions"}};
    const FakeReply replies[] = {
        answer("   \n "),                                  // empty after trimming
        FakeReply::json(200, "{\"choices\": []}"),        // no choice
        FakeReply::json(200, "{\"choices\": [{}]}"),      // no message
        answer(42),                                        // content of another type
        FakeReply::json(200, "not json"),
        FakeReply::text(429, "slow"),
        FakeReply::text(500, "down"),
        redirect,
        answer(std::string(1100 * 1024, 'a')), // over the size cap
    };
    for (const FakeReply &reply : replies) {
        scriptCleanup(reply);
        EXPECT_EQ(clean(original), original);
    }
    EXPECT_EQ(requests(), int(std::size(replies)));
}

TEST_F(CleanupTest, ASilentServiceCostsOnlyTheTimeOut)
{
    scriptCleanup(FakeReply::stall());
    const QString original = QStringLiteral("we need um more time");
    EXPECT_EQ(clean(original), original);
    EXPECT_FALSE(clock->waitsAtLeast(5000ms).empty());
}

TEST_F(CleanupTest, ATrickledAnswerCostsOnlyTheTotalTimeOut)
{
    TricklingServer trickle(TricklingServer::Pace::slow); // a byte every 20 ms
    ASSERT_TRUE(trickle.listen());
    clock = std::make_shared<RecordingClock>(0.05); // idle 5 s become 250 ms, the whole 10 s 500 ms
    TranscriptCleanupService service(trickle.baseUrl(), clock);
    const QString original = QStringLiteral("we need um more time");
    EXPECT_EQ(runTask(service.cleanup(original, FakeOpenAIService::defaultApiKey()), 20s), original);
    EXPECT_EQ(trickle.requestCount(), 1);
    EXPECT_FALSE(clock->waitsAtLeast(10000ms).empty());
    EXPECT_TRUE(waitUntil([&] { return trickle.openConnections() == 0; }, 5s));
}
