#include "AppVersion.h"
#include "HttpCall.h"
#include "KelvrinAPIClient.h"
#include "ServiceAddress.h"
#include "StandInServices.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTcpServer>

using namespace std::chrono_literals;
using TestEnvironment::runTask;

namespace {

class KelvrinAPIClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services.setRecording(true);
        ASSERT_TRUE(services.listen());
        services.backend()->setSigningSecret("secret");
        session = services.auth()->createSession(QStringLiteral("ada@example.com"));
        client = KelvrinAPIClient(services.baseUrl(), nullptr, HttpCallLimits{.idleTimeout = 2s});
    }

    KelvrinAPIError expectError(std::function<QCoro::Task<void>()> call)
    {
        try {
            runTask(call());
        } catch (const KelvrinAPIError &error) {
            return error;
        }
        ADD_FAILURE() << "no KelvrinAPIError thrown";
        return KelvrinAPIError::transport({});
    }

    StandInServices services;
    FakeAuthService::Session session;
    KelvrinAPIClient client{QUrl()};
};

TEST_F(KelvrinAPIClientTest, MintSendsTheDocumentedRequestAndReadsTheSecret)
{
    const EphemeralSecret secret = runTask(client.mintRealtimeSession(session.accessToken, QStringLiteral("coach_abc")));

    const auto requests = services.server()->requestsTo(QStringLiteral("/v1/realtime/session"));
    ASSERT_EQ(requests.size(), 1);
    const FakeHttpRequest &request = requests.first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("authorization"), "Bearer " + session.accessToken.toUtf8());
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.body, R"({"coaching_session_id":"coach_abc"})");
    EXPECT_EQ(services.server()->lastUserAgent(), "Kelvrin/" + AppVersion::text().toUtf8());

    const auto &minted = services.backend()->mintedSecrets();
    ASSERT_EQ(minted.size(), 1);
    EXPECT_EQ(secret.value, minted.first().value);
    EXPECT_EQ(minted.first().coachingSessionId, QStringLiteral("coach_abc"));
    ASSERT_TRUE(secret.expiresAt.has_value());
    EXPECT_EQ(secret.expiresAt->toSecsSinceEpoch(), minted.first().expiresAt.toSecsSinceEpoch());
}

TEST_F(KelvrinAPIClientTest, ProfileIsAPlainGetWithTheBearerToken)
{
    FakeBackendService::Profile profile;
    profile.envelope = nlohmann::json{
        {"version", 2}, {"payload", FakeBackendService::samplePayload()}, {"signed_at", 1700000000123LL},
        {"ttl_seconds", 3600}};
    services.backend()->setProfile(session.user.id, profile);

    const CoachingProfileFetchResult result = runTask(client.coachingProfile(session.accessToken));

    const auto requests = services.server()->requestsTo(QStringLiteral("/v2/coaching-profile"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().method, "GET");
    EXPECT_EQ(requests.first().header("authorization"), "Bearer " + session.accessToken.toUtf8());
    EXPECT_TRUE(requests.first().body.isEmpty());
    EXPECT_TRUE(result.consent.personalization);
    ASSERT_TRUE(result.coachingProfile.has_value());
    EXPECT_EQ(result.coachingProfile->version, 2);
    EXPECT_EQ(result.coachingProfile->signedAtMillis, 1700000000123LL);
    EXPECT_EQ(result.coachingProfile->ttlSeconds, 3600);
    EXPECT_EQ(result.coachingProfile->payload.targetRoles, QStringList{QStringLiteral("CISO")});
    ASSERT_EQ(result.coachingProfile->payload.achievements.size(), 1);
    EXPECT_FALSE(result.coachingProfile->signature.isEmpty());
}

TEST_F(KelvrinAPIClientTest, AnEmptyTokenStillSendsTheBearerPrefix)
{
    expectError([&]() -> QCoro::Task<void> { co_await client.coachingProfile(QString()); });
    ASSERT_EQ(services.server()->requests().size(), 1);
    EXPECT_EQ(services.server()->requests().first().header("authorization"), "Bearer ");
}

TEST_F(KelvrinAPIClientTest, AnExpiredAccessTokenIsUnauthorized)
{
    services.auth()->expireAccessTokens();
    const auto error = expectError([&]() -> QCoro::Task<void> {
        co_await client.mintRealtimeSession(session.accessToken, QStringLiteral("coach_x"));
    });
    EXPECT_EQ(error, KelvrinAPIError::unauthorized());
    EXPECT_EQ(error.description(), QStringLiteral("Your session has expired."));
}

struct StatusCase
{
    int status;
    QByteArray body;
    KelvrinAPIError expected;
};

TEST_F(KelvrinAPIClientTest, StatusesMapToErrorsOnBothEndpoints)
{
    const QList<StatusCase> cases = {
        {401, "{\"error\":\"whatever\"}", KelvrinAPIError::unauthorized()},
        {429, "slow down", KelvrinAPIError::rateLimited()},
        {500, "database on fire", KelvrinAPIError::server(500, QStringLiteral("database on fire"))},
        {503, QByteArray("\xff\xfe\xfd", 3), KelvrinAPIError::server(503, QString())},
        {404, "", KelvrinAPIError::server(404, QString())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        services.server()->enqueueReply("POST", QStringLiteral("/v1/realtime/session"),
                                        FakeReply::text(c.status, c.body));
        services.server()->enqueueReply("GET", QStringLiteral("/v2/coaching-profile"),
                                        FakeReply::text(c.status, c.body));
        EXPECT_EQ(expectError([&]() -> QCoro::Task<void> {
                      co_await client.mintRealtimeSession(session.accessToken, QStringLiteral("coach_x"));
                  }),
                  c.expected);
        EXPECT_EQ(expectError([&]() -> QCoro::Task<void> { co_await client.coachingProfile(session.accessToken); }),
                  c.expected);
    }
}

TEST(KelvrinAPIErrorTest, DescriptionsShowTheStatusButNotTheServerText)
{
    const auto server = KelvrinAPIError::server(500, QStringLiteral("stack trace here"));
    EXPECT_TRUE(server.description().endsWith(QStringLiteral("(HTTP 500).")));
    EXPECT_FALSE(server.description().contains(QStringLiteral("stack trace")));
    EXPECT_EQ(KelvrinAPIError::rateLimited().description(),
              QStringLiteral("Too many requests \u2014 please wait a moment and try again."));
    EXPECT_EQ(KelvrinAPIError::transport(QStringLiteral("Connection refused")).description(),
              QStringLiteral("Connection refused"));
    EXPECT_FALSE(KelvrinAPIError::decoding(QStringLiteral("detail")).description().contains(QStringLiteral("detail")));
}

TEST_F(KelvrinAPIClientTest, AStalledReplyTimesOutAsTransport)
{
    KelvrinAPIClient quick(services.baseUrl(), nullptr, HttpCallLimits{.idleTimeout = 200ms});
    services.server()->enqueueReply("GET", QStringLiteral("/v2/coaching-profile"), FakeReply::stall());
    const auto error = expectError([&]() -> QCoro::Task<void> { co_await quick.coachingProfile(session.accessToken); });
    EXPECT_EQ(error.kind(), KelvrinAPIError::Kind::Transport);
    EXPECT_EQ(error.description(), QStringLiteral("The request timed out."));
    // The abandoned request's connection is closed, not left to the end of the process.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return services.server()->openConnectionCount() == 0; }));
}

// A call in flight ends with its owner: destroying the client, or the network
// session it runs on, before the backend answers ends the awaiting task at
// once with a transport error, instead of leaving it suspended for good.
TEST_F(KelvrinAPIClientTest, ACallInFlightEndsWhenItsClientOrNetworkGoes)
{
    const QString path = QStringLiteral("/v1/realtime/session");
    for (const bool networkGoes : {false, true}) {
        SCOPED_TRACE(networkGoes ? "network destroyed" : "client destroyed");
        services.server()->enqueueReply("POST", path, FakeReply::stall());
        const qsizetype sent = services.server()->requestsTo(path).size();
        auto network = std::make_unique<QNetworkAccessManager>();
        auto owner =
            std::make_unique<KelvrinAPIClient>(services.baseUrl(), network.get(), HttpCallLimits{.idleTimeout = 60s});
        std::optional<KelvrinAPIError> failure;
        bool finished = false;
        auto waiting = [](KelvrinAPIClient &client, QString token, std::optional<KelvrinAPIError> &failure,
                          bool &finished) -> QCoro::Task<void> {
            try {
                co_await client.mintRealtimeSession(token, QStringLiteral("coach_x"));
            } catch (const KelvrinAPIError &error) {
                failure = error;
            }
            finished = true;
        }(*owner, session.accessToken, failure, finished);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return services.server()->requestsTo(path).size() == sent + 1; }));
        ASSERT_FALSE(finished);

        if (networkGoes)
            network.reset();
        else
            owner.reset();
        EXPECT_TRUE(finished) << "resumed by the owner's end, not by a later turn";
        EXPECT_EQ(failure, std::optional(KelvrinAPIError::transport(HttpCall::cancelledDescription())));
        EXPECT_TRUE(waiting.isReady());
    }
}

TEST_F(KelvrinAPIClientTest, ADroppedConnectionOrAClosedPortIsTransport)
{
    // Qt's network stack silently resends a request whose connection closed
    // before any answer, a couple of times; a connection that keeps dropping fails.
    for (int i = 0; i < 4; ++i)
        services.server()->enqueueReply("POST", QStringLiteral("/v1/realtime/session"), FakeReply::drop());
    auto error = expectError([&]() -> QCoro::Task<void> {
        co_await client.mintRealtimeSession(session.accessToken, QStringLiteral("coach_x"));
    });
    EXPECT_EQ(error.kind(), KelvrinAPIError::Kind::Transport);
    EXPECT_FALSE(error.description().isEmpty());

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl address(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    KelvrinAPIClient nowhere(address, nullptr, HttpCallLimits{.idleTimeout = 2s});
    error = expectError([&]() -> QCoro::Task<void> { co_await nowhere.coachingProfile(QStringLiteral("t")); });
    EXPECT_EQ(error.kind(), KelvrinAPIError::Kind::Transport);
}

TEST_F(KelvrinAPIClientTest, ProfileRepliesThatDoNotDecode)
{
    const QList<QByteArray> bodies = {
        "not json",
        R"({"coaching_profile":null})",
        R"({"consent":{"personalization":"yes"}})",
        R"({"consent":{"personalization":true},"coaching_profile":{"version":1}})",
    };
    for (const auto &body : bodies) {
        SCOPED_TRACE(body.toStdString());
        services.server()->enqueueReply("GET", QStringLiteral("/v2/coaching-profile"), FakeReply::json(200, body));
        const auto error = expectError([&]() -> QCoro::Task<void> { co_await client.coachingProfile(session.accessToken); });
        EXPECT_EQ(error.kind(), KelvrinAPIError::Kind::Decoding);
    }
}

TEST_F(KelvrinAPIClientTest, ProfileWithoutEnvelopeDecodesAsNone)
{
    for (const QByteArray &body : {QByteArray(R"({"consent":{"personalization":false}})"),
                                  QByteArray(R"({"consent":{"personalization":true},"coaching_profile":null,"x":1})")}) {
        services.server()->enqueueReply("GET", QStringLiteral("/v2/coaching-profile"), FakeReply::json(200, body));
        const auto result = runTask(client.coachingProfile(session.accessToken));
        EXPECT_FALSE(result.coachingProfile.has_value());
    }
}

struct EphemeralCase
{
    const char *name;
    QByteArray body;
    std::optional<EphemeralSecret> expected; // none: decoding error
    QString error;
};

TEST(KelvrinAPIClientParseTest, EphemeralReplies)
{
    const QString missing = QStringLiteral("realtime session: missing client secret value");
    const QString nonJson = QStringLiteral("realtime session: non-JSON body");
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const QList<EphemeralCase> cases = {
        {"nested value and expiry", R"({"client_secret":{"value":"ek_1","expires_at":1700000000}})",
         EphemeralSecret{QStringLiteral("ek_1"), at}, {}},
        {"expiry only at top level", R"({"client_secret":{"value":"ek_1"},"expires_at":1700000000})",
         EphemeralSecret{QStringLiteral("ek_1"), std::nullopt}, {}},
        {"client_secret is a string", R"({"client_secret":"x","value":"ek_2","expires_at":1700000000.5})",
         EphemeralSecret{QStringLiteral("ek_2"), at.addMSecs(500)}, {}},
        {"expiry as a string", R"({"value":"ek_3","expires_at":"soon"})",
         EphemeralSecret{QStringLiteral("ek_3"), std::nullopt}, {}},
        {"empty value", R"({"client_secret":{"value":""}})", std::nullopt, missing},
        {"numeric value", R"({"value":42})", std::nullopt, missing},
        {"empty body", "", std::nullopt, nonJson},
        {"array", "[1,2]", std::nullopt, nonJson},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected) {
            EXPECT_EQ(KelvrinAPIClient::parseEphemeral(c.body), *c.expected);
        } else {
            try {
                KelvrinAPIClient::parseEphemeral(c.body);
                ADD_FAILURE() << "parsed";
            } catch (const KelvrinAPIError &error) {
                EXPECT_EQ(error, KelvrinAPIError::decoding(c.error));
            }
        }
    }
}

TEST(ServiceAddressTest, PlainHttpOnlyForLoopback)
{
    EXPECT_TRUE(ServiceAddress::isAcceptable(QUrl(QStringLiteral("https://api.example.com"))));
    EXPECT_TRUE(ServiceAddress::isAcceptable(QUrl(QStringLiteral("http://127.0.0.1:8080"))));
    EXPECT_TRUE(ServiceAddress::isAcceptable(QUrl(QStringLiteral("http://localhost:8080"))));
    EXPECT_TRUE(ServiceAddress::isAcceptable(QUrl(QStringLiteral("ws://[::1]:9"))));
    EXPECT_FALSE(ServiceAddress::isAcceptable(QUrl(QStringLiteral("http://api.example.com"))));
    EXPECT_FALSE(ServiceAddress::isAcceptable(QUrl(QStringLiteral("http://10.0.0.1"))));
    EXPECT_FALSE(ServiceAddress::isAcceptable(QUrl(QStringLiteral("ftp://127.0.0.1"))));

    const QUrl fallback(QStringLiteral("https://default.example.com"));
    qputenv("KELVRIN_TEST_ADDRESS", "http://evil.example.com");
    EXPECT_EQ(ServiceAddress::fromEnvironment("KELVRIN_TEST_ADDRESS", fallback), fallback);
    qputenv("KELVRIN_TEST_ADDRESS", "http://127.0.0.1:4000/");
    EXPECT_EQ(ServiceAddress::fromEnvironment("KELVRIN_TEST_ADDRESS", fallback),
              QUrl(QStringLiteral("http://127.0.0.1:4000")));
    qunsetenv("KELVRIN_TEST_ADDRESS");
    EXPECT_EQ(ServiceAddress::fromEnvironment("KELVRIN_TEST_ADDRESS", fallback), fallback);
}

} // namespace
