#include "HttpCall.h"
#include "StandInServices.h"
#include "SupabaseAuthClient.h"
#include "SupabaseConfig.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using TestEnvironment::runTask;

namespace {

using Case = SupabaseAuthError::Case;

class SupabaseAuthClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services.setRecording(true);
        ASSERT_TRUE(services.listen());
        client = std::make_unique<SupabaseAuthClient>(services.baseUrl(), FakeAuthService::defaultPublishableKey(),
                                                      nullptr, HttpCallLimits{.idleTimeout = 2s});
        services.auth()->addAccount(QStringLiteral("Ada@Example.com"));
    }

    template<typename Call>
    SupabaseAuthError expectError(Call call)
    {
        try {
            runTask(call());
        } catch (const SupabaseAuthError &error) {
            return error;
        }
        ADD_FAILURE() << "no SupabaseAuthError thrown";
        return SupabaseAuthError(Case::notConfigured);
    }

    void expectCommonHeaders(const FakeHttpRequest &request)
    {
        const QByteArray key = FakeAuthService::defaultPublishableKey().toUtf8();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("apikey"), key);
        EXPECT_EQ(request.header("authorization"), "Bearer " + key);
        EXPECT_EQ(request.header("content-type"), "application/json");
    }

    StandInServices services;
    std::unique_ptr<SupabaseAuthClient> client;
};

TEST_F(SupabaseAuthClientTest, TheThreeRequestsOnTheWire)
{
    runTask(client->sendEmailCode(QStringLiteral("Ada@Example.com")));
    const QString code = services.auth()->lastCode(QStringLiteral("ada@example.com"));
    ASSERT_EQ(code.size(), 6);
    const SupabaseSession session = runTask(client->verifyEmailCode(QStringLiteral("Ada@Example.com"), code));
    const SupabaseSession renewed = runTask(client->refresh(session.refreshToken));

    const auto &requests = services.server()->requests();
    ASSERT_EQ(requests.size(), 3);
    for (const auto &request : requests)
        expectCommonHeaders(request);
    EXPECT_EQ(requests[0].path, QStringLiteral("/auth/v1/otp"));
    EXPECT_TRUE(requests[0].query.isEmpty());
    EXPECT_EQ(requests[0].body, R"({"email":"Ada@Example.com","create_user":false})");
    EXPECT_EQ(requests[1].path, QStringLiteral("/auth/v1/verify"));
    EXPECT_EQ(requests[1].body, QByteArray(R"({"type":"email","email":"Ada@Example.com","token":")") + code.toUtf8()
                                    + "\"}");
    EXPECT_EQ(requests[2].path, QStringLiteral("/auth/v1/token"));
    EXPECT_EQ(requests[2].query.toString(), QStringLiteral("grant_type=refresh_token"));
    EXPECT_EQ(requests[2].body, "{\"refresh_token\":\"" + session.refreshToken.toUtf8() + "\"}");

    EXPECT_FALSE(session.accessToken.isEmpty());
    EXPECT_EQ(session.email, QStringLiteral("Ada@Example.com"));
    EXPECT_FALSE(session.userId.isEmpty());
    EXPECT_EQ(renewed.userId, session.userId);
    EXPECT_NE(renewed.refreshToken, session.refreshToken);
}

TEST_F(SupabaseAuthClientTest, AUsedCodeIsReportedAsExpired)
{
    runTask(client->sendEmailCode(QStringLiteral("ada@example.com")));
    const QString code = services.auth()->lastCode(QStringLiteral("ada@example.com"));
    runTask(client->verifyEmailCode(QStringLiteral("ada@example.com"), code));
    const auto error = expectError([&] { return client->verifyEmailCode(QStringLiteral("ada@example.com"), code); });
    EXPECT_EQ(error.errorCase(), Case::expiredCode);
    EXPECT_EQ(error.description(), QStringLiteral("That code has expired. Request a new one."));

    const auto wrong = expectError([&] { return client->verifyEmailCode(QStringLiteral("ada@example.com"), QStringLiteral("000000")); });
    EXPECT_EQ(wrong.errorCase(), Case::invalidCode);
}

TEST_F(SupabaseAuthClientTest, UnknownAddressesAndSpentRefreshTokens)
{
    const auto unknown = expectError([&] { return client->sendEmailCode(QStringLiteral("nobody@example.com")); });
    EXPECT_EQ(unknown.errorCase(), Case::codeSendFailed);

    const auto session = services.auth()->createSession(QStringLiteral("ada@example.com"));
    runTask(client->refresh(session.refreshToken));
    // Refresh tokens rotate: the same one a second time is refused.
    const auto spent = expectError([&] { return client->refresh(session.refreshToken); });
    EXPECT_EQ(spent.errorCase(), Case::sessionExpired);
    EXPECT_EQ(spent.description(), QStringLiteral("Your login session expired. Please log in again."));
}

TEST_F(SupabaseAuthClientTest, TransportFailuresCarryTheReasonInTheText)
{
    SupabaseAuthClient quick(services.baseUrl(), FakeAuthService::defaultPublishableKey(), nullptr,
                             HttpCallLimits{.idleTimeout = 150ms});
    services.server()->enqueueReply("POST", QStringLiteral("/auth/v1/otp"), FakeReply::stall());
    const auto error = expectError([&] { return quick.sendEmailCode(QStringLiteral("ada@example.com")); });
    EXPECT_EQ(error, SupabaseAuthError::transport(QStringLiteral("The request timed out.")));
    EXPECT_EQ(error.description(), QStringLiteral("Couldn't reach the login service. Check your connection and try "
                                                  "again. (The request timed out.)"));
    // The abandoned request's connection is closed, not left to the end of the process.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return services.server()->openConnectionCount() == 0; }));
}

// A sign-in in flight ends with its owner: destroying the client, or the
// network session it runs on, before the service answers ends the awaiting
// task at once with a transport error instead of leaving it suspended.
TEST_F(SupabaseAuthClientTest, ACallInFlightEndsWhenItsClientOrNetworkGoes)
{
    const QString path = QStringLiteral("/auth/v1/otp");
    for (const bool networkGoes : {false, true}) {
        SCOPED_TRACE(networkGoes ? "network destroyed" : "client destroyed");
        services.server()->enqueueReply("POST", path, FakeReply::stall());
        const qsizetype sent = services.server()->requestsTo(path).size();
        auto network = std::make_unique<QNetworkAccessManager>();
        auto owner = std::make_unique<SupabaseAuthClient>(services.baseUrl(), FakeAuthService::defaultPublishableKey(),
                                                          network.get(), HttpCallLimits{.idleTimeout = 60s});
        std::optional<SupabaseAuthError> failure;
        bool finished = false;
        auto waiting = [](SupabaseAuthClient &client, std::optional<SupabaseAuthError> &failure,
                          bool &finished) -> QCoro::Task<void> {
            try {
                co_await client.sendEmailCode(QStringLiteral("ada@example.com"));
            } catch (const SupabaseAuthError &error) {
                failure = error;
            }
            finished = true;
        }(*owner, failure, finished);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return services.server()->requestsTo(path).size() == sent + 1; }));
        ASSERT_FALSE(finished);

        if (networkGoes)
            network.reset();
        else
            owner.reset();
        EXPECT_TRUE(finished) << "resumed by the owner's end, not by a later turn";
        EXPECT_EQ(failure, std::optional(SupabaseAuthError::transport(HttpCall::cancelledDescription())));
        EXPECT_TRUE(waiting.isReady());
    }
}

TEST_F(SupabaseAuthClientTest, ScriptedErrorRepliesReachTheCaller)
{
    services.server()->enqueueReply("POST", QStringLiteral("/auth/v1/otp"), FakeReply::json(429, "{}"));
    EXPECT_EQ(expectError([&] { return client->sendEmailCode(QStringLiteral("ada@example.com")); }).errorCase(),
              Case::rateLimited);
    services.server()->enqueueReply("POST", QStringLiteral("/auth/v1/token"),
                                    FakeReply::text(503, "<html>down</html>", "text/html"));
    const auto down = expectError([&] { return client->refresh(QStringLiteral("rt")); });
    EXPECT_EQ(down, SupabaseAuthError::server(503, QString()));
    EXPECT_EQ(down.description(), QStringLiteral("Login failed (HTTP 503)."));
    services.server()->enqueueReply("POST", QStringLiteral("/auth/v1/verify"), FakeReply::json(200, "{\"access_token\":1"));
    EXPECT_EQ(expectError([&] { return client->verifyEmailCode(QStringLiteral("a"), QStringLiteral("1")); }),
              SupabaseAuthError::decoding(QStringLiteral("non-JSON auth response")));
}

struct MappingCase
{
    int status;
    QByteArray body;
    SupabaseAuthClient::RequestKind kind;
    SupabaseAuthError expected;
};

TEST(SupabaseAuthErrorMappingTest, StatusBodyAndKind)
{
    using Kind = SupabaseAuthClient::RequestKind;
    const SupabaseAuthError invalid(Case::invalidCode);
    const SupabaseAuthError expired(Case::expiredCode);
    const QList<MappingCase> cases = {
        {400, R"({"error_code":"otp_expired"})", Kind::verify, expired},
        {400, R"({"msg":"Token has EXPIRED or is invalid"})", Kind::verify, expired},
        {403, R"({"error_code":"otp_invalid","msg":"Token is invalid"})", Kind::verify, invalid},
        {401, "", Kind::verify, invalid},
        {422, R"({"code":"expired"})", Kind::verify, expired},
        {422, R"({"code":403,"msg":"bad"})", Kind::verify, invalid},
        {404, R"({"msg":"expired"})", Kind::verify, SupabaseAuthError::server(404, QStringLiteral("expired"))},
        {422, R"({"msg":"whatever"})", Kind::send, SupabaseAuthError(Case::codeSendFailed)},
        {400, "", Kind::send, SupabaseAuthError(Case::codeSendFailed)},
        {429, "", Kind::send, SupabaseAuthError(Case::rateLimited)},
        {429, "", Kind::verify, SupabaseAuthError(Case::rateLimited)},
        {429, "", Kind::refresh, SupabaseAuthError(Case::rateLimited)},
        {400, "", Kind::refresh, SupabaseAuthError(Case::sessionExpired)},
        {401, "", Kind::refresh, SupabaseAuthError(Case::sessionExpired)},
        {500, R"({"message":"Database error"})", Kind::send, SupabaseAuthError::server(500, QStringLiteral("Database error"))},
        // The first key holding a string wins; non-string values are skipped.
        {500, R"({"error_description":7,"msg":"first","message":"second"})", Kind::refresh,
         SupabaseAuthError::server(500, QStringLiteral("first"))},
        {502, R"({"error":"gateway"})", Kind::verify, SupabaseAuthError::server(502, QStringLiteral("gateway"))},
        {503, "<html>", Kind::refresh, SupabaseAuthError::server(503, QString())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.toStdString());
        EXPECT_EQ(SupabaseAuthClient::authError(c.status, c.body, c.kind), c.expected);
    }
    EXPECT_EQ(SupabaseAuthError::server(500, QStringLiteral("Database error")).description(),
              QStringLiteral("Database error"));
}

TEST(SupabaseAuthErrorMappingTest, Texts)
{
    EXPECT_EQ(SupabaseAuthError(Case::invalidCode).description(),
              QStringLiteral("That code wasn't right. Check the 6-digit code from your email and try again."));
    EXPECT_EQ(SupabaseAuthError(Case::rateLimited).description(),
              QStringLiteral("Too many attempts \u2014 wait a minute and try again."));
    EXPECT_EQ(SupabaseAuthError(Case::notConfigured).description(), QStringLiteral("Login isn't available in this build."));
    EXPECT_EQ(SupabaseAuthError::decoding(QStringLiteral("x")).description(),
              QStringLiteral("Couldn't read the login response. (x)"));
}

TEST(SupabaseSessionParsingTest, ExpiryUserAndTokens)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    auto parse = [&](const QByteArray &body) { return SupabaseAuthClient::parseSession(body, now); };

    auto session = parse(R"({"access_token":"a","refresh_token":"r","expires_at":1800000500,"expires_in":9,"user":{"id":"u1","email":"e@x.io"}})");
    EXPECT_EQ(session.expiresAt, QDateTime::fromSecsSinceEpoch(1800000500, Qt::UTC));
    EXPECT_EQ(session.userId, QStringLiteral("u1"));
    EXPECT_EQ(session.email, QStringLiteral("e@x.io"));
    EXPECT_EQ(parse(R"({"access_token":"a","refresh_token":"r","expires_in":120})").expiresAt, now.addSecs(120));
    EXPECT_EQ(parse(R"({"access_token":"a","refresh_token":"r","expires_at":"soon","expires_in":120.5})").expiresAt,
              now.addMSecs(120500));
    session = parse(R"({"access_token":"a","refresh_token":"r"})");
    EXPECT_EQ(session.expiresAt, now.addSecs(3600));
    EXPECT_TRUE(session.userId.isEmpty());
    EXPECT_FALSE(session.email.has_value());
    session = parse(R"({"access_token":"a","refresh_token":"r","user":{"id":5,"email":null}})");
    EXPECT_TRUE(session.userId.isEmpty());
    EXPECT_FALSE(session.email.has_value());

    for (const QByteArray &body : {QByteArray(R"({"access_token":"a","refresh_token":""})"),
                                   QByteArray(R"({"access_token":"a"})"), QByteArray(R"({"access_token":1,"refresh_token":"r"})")}) {
        try {
            parse(body);
            ADD_FAILURE() << body.toStdString();
        } catch (const SupabaseAuthError &error) {
            EXPECT_EQ(error, SupabaseAuthError::decoding(QStringLiteral("missing tokens in auth response")));
        }
    }
    EXPECT_THROW(parse("[]"), SupabaseAuthError);
}

TEST(SupabaseConfigTest, PublishableKeyHasTheVendorForm)
{
    const QString key = SupabaseConfig::productionPublishableKey();
    EXPECT_EQ(key.size(), 46);
    EXPECT_TRUE(key.startsWith(QStringLiteral("sb_publishable_")));
}

} // namespace
