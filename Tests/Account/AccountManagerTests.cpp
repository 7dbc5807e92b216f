#include "AccountManager.h"
#include "AccountNotifier.h"
#include "CredentialPersistError.h"
#include "KelvrinAPIClient.h"
#include "KeychainSecretStore.h"
#include "ScriptedSecretStore.h"
#include "StandInServices.h"
#include "SupabaseAuthClient.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>

using namespace std::chrono_literals;
using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

const QString email = QStringLiteral("Ada@Example.com");
const QByteArray signingSecret = "profile-secret";

class AccountManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services.setRecording(true);
        ASSERT_TRUE(services.listen());
        services.backend()->setSigningSecret(signingSecret);
        userId = services.auth()->addAccount(email);
        auth = std::make_shared<SupabaseAuthClient>(services.baseUrl(), FakeAuthService::defaultPublishableKey(),
                                                    nullptr, HttpCallLimits{.idleTimeout = 2s});
        api = std::make_shared<KelvrinAPIClient>(services.baseUrl(), nullptr, HttpCallLimits{.idleTimeout = 2s});
        auto &notifier = AccountNotifier::instance();
        connections = {
            QObject::connect(&notifier, &AccountNotifier::didSignOut, [this] { ++signOuts; }),
            QObject::connect(&notifier, &AccountNotifier::credentialPersistFailed, [this](QObject *) { ++persistFailed; }),
            QObject::connect(&notifier, &AccountNotifier::credentialPersistRecovered,
                             [this](QObject *) { ++persistRecovered; }),
            QObject::connect(&notifier, &AccountNotifier::accountChanged, [this] { ++accountChanges; }),
        };
    }

    void TearDown() override
    {
        for (const auto &connection : connections)
            QObject::disconnect(connection);
    }

    std::unique_ptr<AccountManager> makeManager(std::shared_ptr<SecretStore> store = nullptr)
    {
        if (!store)
            store = secrets;
        sessions = std::make_shared<SupabaseSessionStore>(store, &settings);
        profiles = std::make_shared<CoachingProfileStore>(store, QString::fromUtf8(signingSecret));
        return std::make_unique<AccountManager>(api, profiles, auth, sessions, [this] { return clock; });
    }

    // Signs in over the wire with a fresh code.
    void signIn(AccountManager &manager)
    {
        runTask(manager.sendLoginCode(email));
        runTask(manager.logIn(email, services.auth()->lastCode(email)));
    }

    // A stored session of the stand-in, expiring `secondsLeft` after the manager's clock.
    SupabaseSession storeSessionExpiringIn(qint64 secondsLeft)
    {
        const auto issued = services.auth()->createSession(email);
        SupabaseSession session{issued.accessToken, issued.refreshToken, issued.expiresAt, issued.user.id, email};
        clock = session.expiresAt.addSecs(-secondsLeft);
        EXPECT_TRUE(runTask(SupabaseSessionStore(secrets).save(session)));
        return session;
    }

    void offerProfile(bool consent = true)
    {
        FakeBackendService::Profile profile;
        profile.consent = consent;
        profile.envelope = nlohmann::json{{"version", 1},
                                          {"payload", FakeBackendService::samplePayload()},
                                          {"signed_at", QDateTime::currentMSecsSinceEpoch()},
                                          {"ttl_seconds", 3600}};
        services.backend()->setProfile(userId, profile);
    }

    template<typename Error, typename Call>
    std::optional<Error> errorOf(Call call)
    {
        try {
            runTask(call());
        } catch (const Error &error) {
            return error;
        }
        return std::nullopt;
    }

    int tokenRequests() const { return services.server()->requestsTo(QStringLiteral("/auth/v1/token")).size(); }
    int profileRequests() const { return services.server()->requestsTo(QStringLiteral("/v2/coaching-profile")).size(); }

    QTemporaryDir settingsDir;
    UserDefaults settings{settingsDir.filePath(QStringLiteral("settings.ini"))};
    StandInServices services;
    QString userId;
    QDateTime clock = QDateTime::currentDateTimeUtc();
    std::shared_ptr<ScriptedSecretStore> secrets = std::make_shared<ScriptedSecretStore>();
    std::shared_ptr<SupabaseSessionStore> sessions;
    std::shared_ptr<CoachingProfileStore> profiles;
    std::shared_ptr<SupabaseAuthClient> auth;
    std::shared_ptr<KelvrinAPIClient> api;
    QList<QMetaObject::Connection> connections;
    int signOuts = 0;
    int persistFailed = 0;
    int persistRecovered = 0;
    int accountChanges = 0;
};

TEST_F(AccountManagerTest, SignInTrimsTheAddressStoresTheSessionAndSignsIn)
{
    auto manager = makeManager();
    EXPECT_FALSE(manager->principalId().has_value());
    runTask(manager->sendLoginCode(QStringLiteral("  Ada@Example.com\n")));
    EXPECT_EQ(services.server()->requests().last().body, R"({"email":"Ada@Example.com","create_user":false})");
    EXPECT_EQ(manager->credentialEpoch(), 0u);

    const QString code = services.auth()->lastCode(email);
    runTask(manager->logIn(QStringLiteral(" ada@example.COM "), QStringLiteral(" ") + code + QStringLiteral("\n")));

    EXPECT_EQ(manager->principalId(), userId);
    const auto stored = runTask(sessions->session());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(manager->backendCredential(), stored->accessToken);
    EXPECT_EQ(manager->credentialEpoch(), 1u);
    EXPECT_EQ(accountChanges, 1);
    // The credential is what the backend accepts.
    runTask(api->mintRealtimeSession(*manager->backendCredential(), QStringLiteral("coach_1")));
}

TEST_F(AccountManagerTest, RetryingACodeThatAlreadySignedInSucceedsFromTheStoredSession)
{
    auto manager = makeManager();
    runTask(manager->sendLoginCode(email));
    const QString code = services.auth()->lastCode(email);
    runTask(manager->logIn(email, code));
    const int writes = secrets->writes();

    runTask(manager->logIn(QStringLiteral("  ADA@example.com "), code));
    EXPECT_EQ(manager->credentialEpoch(), 2u);
    EXPECT_EQ(secrets->writes(), writes);
    EXPECT_EQ(manager->principalId(), userId);
}

TEST_F(AccountManagerTest, TheRetryFailsWhenTheStoredSessionDoesNotVouchForIt)
{
    struct Case
    {
        const char *name;
        std::function<void(SupabaseSession &)> changeStored;
        std::optional<FakeReply> verifyReply;
        SupabaseAuthError::Case expected;
    };
    const QList<Case> cases = {
        {"expires exactly now", [this](SupabaseSession &s) { s.expiresAt = clock; }, std::nullopt,
         SupabaseAuthError::Case::expiredCode},
        {"no e-mail", [](SupabaseSession &s) { s.email.reset(); }, std::nullopt, SupabaseAuthError::Case::expiredCode},
        {"another address", [](SupabaseSession &s) { s.email = QStringLiteral("bob@example.com"); }, std::nullopt,
         SupabaseAuthError::Case::expiredCode},
        {"rate limited", [](SupabaseSession &) {}, FakeReply::json(429, "{}"), SupabaseAuthError::Case::rateLimited},
        {"transport", [](SupabaseSession &) {}, FakeReply::drop(), SupabaseAuthError::Case::transport},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        secrets = std::make_shared<ScriptedSecretStore>();
        auto manager = makeManager();
        signIn(*manager);
        const QString usedCode = services.auth()->lastCode(email);
        SupabaseSession stored = *runTask(sessions->session());
        c.changeStored(stored);
        ASSERT_TRUE(runTask(sessions->save(stored)));
        if (c.verifyReply) {
            for (int i = 0; i < 4; ++i) // a dropped connection is resent by Qt a few times
                services.server()->enqueueReply("POST", QStringLiteral("/auth/v1/verify"), *c.verifyReply);
        }
        const auto error = errorOf<SupabaseAuthError>([&] { return manager->logIn(email, usedCode); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->errorCase(), c.expected);
        EXPECT_EQ(manager->credentialEpoch(), 1u);
        services.server()->clearScript();
    }
}

TEST_F(AccountManagerTest, ARefusedSessionWriteAtSignInIsAnErrorAndSignsNobodyIn)
{
    auto manager = makeManager();
    runTask(manager->sendLoginCode(email));
    secrets->refuseAllWrites(true);
    const auto error = errorOf<CredentialPersistError>(
        [&] { return manager->logIn(email, services.auth()->lastCode(email)); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->description(), CredentialPersistError::keychainRefusalWarning());
    EXPECT_FALSE(manager->principalId().has_value());
    EXPECT_FALSE(manager->backendCredential().has_value());
    EXPECT_EQ(manager->credentialEpoch(), 1u);
    EXPECT_EQ(accountChanges, 0);
}

TEST_F(AccountManagerTest, LogOutClearsSessionCredentialAndProfileAndPostsOnce)
{
    offerProfile();
    auto manager = makeManager();
    signIn(*manager);
    runTask(manager->refresh());
    ASSERT_TRUE(profiles->current(userId, QDateTime::currentDateTimeUtc()).has_value());

    manager->logOut();
    EXPECT_FALSE(runTask(sessions->session()).has_value());
    EXPECT_FALSE(manager->backendCredential().has_value());
    EXPECT_FALSE(manager->principalId().has_value());
    EXPECT_FALSE(secrets->contains(CoachingProfileStore::envelopeKey()));
    EXPECT_FALSE(secrets->contains(CoachingProfileStore::principalIdKey()));
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(accountChanges, 2);

    manager->logOut();
    EXPECT_EQ(signOuts, 2);
    EXPECT_EQ(manager->credentialEpoch(), 3u);
    EXPECT_EQ(accountChanges, 2);
}

// On a shared machine: the keyring refuses to delete the session at sign-out.
// Nothing may sign that user back in, neither a refresh in this run nor the
// next launch, and the next launch that can delete it does.
TEST_F(AccountManagerTest, ASignOutWhoseDeleteFailsStaysSignedOut)
{
    auto manager = makeManager();
    signIn(*manager);
    secrets->refuseRemoves(true);
    manager->logOut();
    ASSERT_TRUE(secrets->contains(SupabaseSessionStore::key()));

    runTask(manager->refresh());
    EXPECT_FALSE(manager->principalId().has_value());
    EXPECT_FALSE(manager->backendCredential().has_value());
    EXPECT_FALSE(runTask(manager->refreshAfterUnauthorized()));
    EXPECT_FALSE(manager->principalId().has_value());
    // The used code does not bring it back either.
    EXPECT_TRUE(errorOf<SupabaseAuthError>([&] { return manager->logIn(email, services.auth()->lastCode(email)); }));
    EXPECT_FALSE(manager->principalId().has_value());

    // Relaunched while the keyring still refuses: signed out, the marker stays.
    auto stillRefused = makeManager();
    EXPECT_FALSE(stillRefused->principalId().has_value());
    EXPECT_FALSE(stillRefused->backendCredential().has_value());
    EXPECT_TRUE(settings.boolValue(SupabaseSessionStore::pendingDeleteKey()));

    // Relaunched once it deletes: the session is gone for good.
    secrets->refuseRemoves(false);
    auto relaunched = makeManager();
    EXPECT_FALSE(relaunched->principalId().has_value());
    EXPECT_FALSE(secrets->contains(SupabaseSessionStore::key()));
    EXPECT_FALSE(settings.contains(SupabaseSessionStore::pendingDeleteKey()));

    // A new sign-in works as ever.
    signIn(*relaunched);
    EXPECT_EQ(relaunched->principalId(), userId);
    EXPECT_EQ(makeManager()->principalId(), userId);
}

// Signed out means no credential either: a session that names no user
// lends none, whether it was stored or just verified.
TEST_F(AccountManagerTest, ASessionWithoutAUserIdSignsNobodyIn)
{
    SupabaseSession stored = storeSessionExpiringIn(3600);
    stored.userId.clear();
    ASSERT_TRUE(runTask(SupabaseSessionStore(secrets, &settings).save(stored)));
    auto manager = makeManager();
    EXPECT_FALSE(manager->principalId().has_value());
    EXPECT_FALSE(manager->backendCredential().has_value());
    runTask(manager->refresh());
    EXPECT_FALSE(manager->backendCredential().has_value());
    EXPECT_FALSE(runTask(manager->refreshAfterUnauthorized()));

    // A consumed code does not adopt it either.
    runTask(manager->sendLoginCode(email));
    const QString code = services.auth()->lastCode(email);
    services.server()->enqueueReply("POST", QStringLiteral("/auth/v1/verify"), FakeReply::json(400, R"({"error_code":"otp_expired"})"));
    EXPECT_TRUE(errorOf<SupabaseAuthError>([&] { return manager->logIn(email, code); }));
    EXPECT_FALSE(manager->backendCredential().has_value());

    // A verify reply without a user is an unreadable reply, and nothing is stored.
    services.server()->enqueueReply(
        "POST", QStringLiteral("/auth/v1/verify"),
        FakeReply::json(200, R"({"access_token":"a","refresh_token":"r","expires_in":3600})"));
    const auto error = errorOf<SupabaseAuthError>([&] { return manager->logIn(email, code); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->errorCase(), SupabaseAuthError::Case::decoding);
    EXPECT_FALSE(manager->backendCredential().has_value());
    EXPECT_EQ(runTask(sessions->session()), stored);
}

TEST_F(AccountManagerTest, AStoredSessionSignsInAtLaunchAndRenewsOnlyInsideTheLastMinute)
{
    const SupabaseSession stored = storeSessionExpiringIn(61);
    auto manager = makeManager();
    EXPECT_EQ(manager->principalId(), userId);
    EXPECT_EQ(manager->backendCredential(), stored.accessToken);

    const int writes = secrets->writes();
    runTask(manager->refresh());
    EXPECT_EQ(tokenRequests(), 0);
    EXPECT_EQ(secrets->writes(), writes + 1); // written back unchanged
    EXPECT_EQ(runTask(sessions->session()), stored);
    EXPECT_EQ(persistRecovered, 1);

    clock = stored.expiresAt.addSecs(-60);
    runTask(manager->refresh());
    EXPECT_EQ(tokenRequests(), 1);
    EXPECT_NE(manager->backendCredential(), stored.accessToken);
    EXPECT_EQ(runTask(sessions->session())->accessToken, *manager->backendCredential());
    EXPECT_EQ(persistRecovered, 2);
    EXPECT_EQ(persistFailed, 0);
}

TEST_F(AccountManagerTest, ARejectedRefreshTokenDropsTheSessionSilently)
{
    storeSessionExpiringIn(10);
    auto manager = makeManager();
    services.auth()->revokeRefreshTokens();
    runTask(manager->refresh());
    EXPECT_FALSE(runTask(sessions->session()).has_value());
    EXPECT_FALSE(manager->principalId().has_value());
    EXPECT_FALSE(manager->backendCredential().has_value());
    EXPECT_EQ(signOuts, 0);
    EXPECT_EQ(persistFailed + persistRecovered, 0);
    EXPECT_EQ(accountChanges, 2); // signed in at launch, then dropped
}

TEST_F(AccountManagerTest, AServerErrorDuringRenewalKeepsTheSession)
{
    const SupabaseSession stored = storeSessionExpiringIn(10);
    auto manager = makeManager();
    services.server()->enqueueReply("POST", QStringLiteral("/auth/v1/token"), FakeReply::json(500, "{}"));
    runTask(manager->refresh());
    EXPECT_EQ(runTask(sessions->session()), stored);
    EXPECT_EQ(manager->backendCredential(), stored.accessToken);
    EXPECT_EQ(persistFailed + persistRecovered, 0);
}

TEST_F(AccountManagerTest, ASignOutDuringRenewalWinsOverTheRenewedSession)
{
    storeSessionExpiringIn(10);
    auto manager = makeManager();
    services.server()->setResponseDelay("POST", QStringLiteral("/auth/v1/token"), 150ms);
    bool done = false;
    auto runningBody = [&]() -> QCoro::Task<void> {
        co_await manager->refresh();
        done = true;
    };
    auto running = runningBody();
    ASSERT_TRUE(waitUntil([&] { return tokenRequests() == 1; }));
    manager->logOut();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(runTask(sessions->session()).has_value());
    EXPECT_FALSE(manager->backendCredential().has_value());
    EXPECT_EQ(persistFailed + persistRecovered, 0);
    EXPECT_EQ(services.auth()->refreshCount(), 1); // the service did renew; the answer was dropped
}

TEST_F(AccountManagerTest, ASignOutWhileTheKeyringWritesWinsOverSignInAndRenewal)
{
    auto manager = makeManager();
    runTask(manager->sendLoginCode(email));
    secrets->onWrite = [&] { manager->logOut(); };
    runTask(manager->logIn(email, services.auth()->lastCode(email)));
    EXPECT_FALSE(runTask(sessions->session()).has_value());
    EXPECT_FALSE(manager->principalId().has_value());

    storeSessionExpiringIn(10);
    auto relaunched = makeManager();
    secrets->onWrite = [&] { relaunched->logOut(); };
    runTask(relaunched->refresh());
    EXPECT_FALSE(runTask(sessions->session()).has_value());
    EXPECT_FALSE(relaunched->backendCredential().has_value());
    EXPECT_EQ(persistRecovered, 0);
}

TEST_F(AccountManagerTest, OverlappingRenewalsShareOneRefreshRequest)
{
    storeSessionExpiringIn(10);
    auto manager = makeManager();
    services.server()->setResponseDelay("POST", QStringLiteral("/auth/v1/token"), 100ms);
    int finished = 0;
    bool handlerAnswer = false;
    auto firstBody = [&]() -> QCoro::Task<void> {
        co_await manager->refresh();
        ++finished;
    };
    auto first = firstBody();
    auto secondBody = [&]() -> QCoro::Task<void> {
        co_await manager->refresh();
        ++finished;
    };
    auto second = secondBody();
    auto thirdBody = [&]() -> QCoro::Task<void> {
        handlerAnswer = co_await manager->refreshAfterUnauthorized();
        ++finished;
    };
    auto third = thirdBody();
    ASSERT_TRUE(waitUntil([&] { return finished == 3; }));
    EXPECT_EQ(tokenRequests(), 1);
    EXPECT_TRUE(handlerAnswer);
    EXPECT_TRUE(runTask(sessions->session()).has_value());
    EXPECT_EQ(manager->principalId(), userId);
    EXPECT_EQ(persistRecovered, 1);
}

TEST_F(AccountManagerTest, TheUnauthorizedHandlerRenewsAFreshSessionTheBackendRefused)
{
    auto manager = makeManager();
    signIn(*manager);
    const QString refused = *manager->backendCredential();
    services.auth()->expireAccessTokens();
    const auto error = errorOf<KelvrinAPIError>(
        [&] { return api->mintRealtimeSession(refused, QStringLiteral("coach_1")); });
    ASSERT_TRUE(error.has_value());
    ASSERT_EQ(*error, KelvrinAPIError::unauthorized());

    // The session is not near its expiry by the manager's clock; it renews anyway.
    EXPECT_TRUE(runTask(manager->refreshAfterUnauthorized()));
    EXPECT_EQ(tokenRequests(), 1);
    ASSERT_TRUE(manager->backendCredential().has_value());
    EXPECT_NE(*manager->backendCredential(), refused);
    runTask(api->mintRealtimeSession(*manager->backendCredential(), QStringLiteral("coach_1")));
}

TEST_F(AccountManagerTest, TheUnauthorizedHandlerReportsNoCredentialWhenSignedOut)
{
    auto manager = makeManager();
    EXPECT_FALSE(runTask(manager->refreshAfterUnauthorized()));
    EXPECT_EQ(tokenRequests(), 0);
}

TEST_F(AccountManagerTest, ARenewedSessionThatCannotBeWrittenIsStillUsedAndWarned)
{
    storeSessionExpiringIn(10);
    auto manager = makeManager();
    secrets->refuseWrites(SupabaseSessionStore::key());
    runTask(manager->refresh());
    EXPECT_EQ(persistFailed, 1);
    EXPECT_EQ(persistRecovered, 0);
    // The old refresh token is spent; the renewed session carries on in memory.
    const QString renewed = *manager->backendCredential();
    runTask(api->mintRealtimeSession(renewed, QStringLiteral("coach_1")));

    secrets->allowWrites();
    clock = QDateTime::currentDateTimeUtc().addSecs(3600);
    runTask(manager->refresh());
    EXPECT_EQ(tokenRequests(), 2);
    EXPECT_EQ(persistRecovered, 1);
    EXPECT_EQ(runTask(sessions->session())->accessToken, *manager->backendCredential());
}

TEST_F(AccountManagerTest, AFailedSecretReadDoesNotSignTheUserOut)
{
    auto manager = makeManager();
    signIn(*manager);
    secrets->setUnreadable(true);
    EXPECT_EQ(manager->principalId(), userId);
    runTask(manager->refresh());
    EXPECT_EQ(manager->principalId(), userId);
    EXPECT_TRUE(manager->backendCredential().has_value());
}

TEST_F(AccountManagerTest, ProfileRefresh)
{
    auto manager = makeManager();
    // Signed out: the cache is emptied without asking the backend.
    secrets->setRaw(CoachingProfileStore::envelopeKey(), QStringLiteral("{}"));
    runTask(manager->refresh());
    EXPECT_EQ(profileRequests(), 0);
    EXPECT_FALSE(secrets->contains(CoachingProfileStore::envelopeKey()));

    signIn(*manager);
    offerProfile();
    runTask(manager->refresh());
    const auto payload = profiles->current(userId, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(payload->targetRoles, QStringList{QStringLiteral("CISO")});

    // A failed fetch keeps what is cached.
    services.server()->enqueueReply("GET", QStringLiteral("/v2/coaching-profile"), FakeReply::json(503, "{}"));
    runTask(manager->refresh());
    EXPECT_TRUE(profiles->current(userId, QDateTime::currentDateTimeUtc()).has_value());

    // No consent: emptied.
    offerProfile(false);
    runTask(manager->refresh());
    EXPECT_FALSE(secrets->contains(CoachingProfileStore::envelopeKey()));

    // A profile signed with another key does not verify and is not kept.
    offerProfile();
    services.backend()->setSigningSecret("another-key");
    runTask(manager->refresh());
    EXPECT_FALSE(secrets->contains(CoachingProfileStore::envelopeKey()));
}

TEST_F(AccountManagerTest, AProfileArrivingAfterSignOutIsDropped)
{
    offerProfile();
    auto manager = makeManager();
    signIn(*manager);
    services.server()->setResponseDelay("GET", QStringLiteral("/v2/coaching-profile"), 150ms);
    bool done = false;
    auto runningBody = [&]() -> QCoro::Task<void> {
        co_await manager->refresh();
        done = true;
    };
    auto running = runningBody();
    ASSERT_TRUE(waitUntil([&] { return profileRequests() == 1; }));
    manager->logOut();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(secrets->contains(CoachingProfileStore::envelopeKey()));
    EXPECT_FALSE(secrets->contains(CoachingProfileStore::principalIdKey()));
}

TEST_F(AccountManagerTest, WithoutALoginServiceSignInIsUnavailable)
{
    AccountManager manager(api, nullptr, nullptr, nullptr);
    const auto error = errorOf<SupabaseAuthError>([&] { return manager.sendLoginCode(email); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->description(), QStringLiteral("Login isn't available in this build."));
    EXPECT_TRUE(errorOf<SupabaseAuthError>([&] { return manager.logIn(email, QStringLiteral("1")); }).has_value());
    runTask(manager.refresh());
    manager.logOut();
}

TEST_F(AccountManagerTest, ARestartSignsInFromTheRealKeyringWithoutAPrompt)
{
    const QString prefix = QStringLiteral("kelvrin-test-%1-").arg(QUuid::createUuid().toString(QUuid::Id128));
    auto keyring = std::make_shared<KeychainSecretStore>(prefix);
    {
        auto first = makeManager(keyring);
        signIn(*first);
    }
    auto second = makeManager(keyring);
    // Signed in once the keyring has answered, which it does on a later turn of the loop.
    EXPECT_FALSE(second->hasReadStoredSession());
    ASSERT_TRUE(waitUntil([&] { return second->hasReadStoredSession(); }));
    EXPECT_EQ(second->principalId(), userId);
    ASSERT_TRUE(second->backendCredential().has_value());
    runTask(api->mintRealtimeSession(*second->backendCredential(), QStringLiteral("coach_1")));
    second->logOut();
    EXPECT_FALSE(runTask(keyring->get(SupabaseSessionStore::key())).has_value());
}

} // namespace
