#include "Account.h"
#include "AccountLayer.h"
#include "KeychainSecretStore.h"
#include "StandInServices.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QUuid>

using TestEnvironment::waitUntil;

namespace {

// The launch wiring, pointed at the stand-in through the environment, as a
// user would point the app at kelvrin-standin.
TEST(AccountLayerTest, ALaunchWithAStoredSessionSignsInAndFetchesTheProfile)
{
    StandInServices services;
    services.setRecording(true);
    ASSERT_TRUE(services.listen());
    const QByteArray address = services.baseUrl().toString().toUtf8();
    qputenv("KELVRIN_BACKEND_URL", address);
    qputenv("KELVRIN_AUTH_URL", address);
    qputenv("KELVRIN_AUTH_KEY", FakeAuthService::defaultPublishableKey().toUtf8());
    qputenv("COACHING_PROFILE_SIGNING_SECRET", "launch-secret");
    services.backend()->setSigningSecret("launch-secret");
    services.auth()->setAccessTokenLifetime(30); // inside the renewal minute
    const QString email = QStringLiteral("ada@example.com");
    const auto issued = services.auth()->createSession(email);
    FakeBackendService::Profile profile;
    profile.envelope = nlohmann::json{{"version", 1}, {"payload", FakeBackendService::samplePayload()},
                                      {"signed_at", QDateTime::currentMSecsSinceEpoch()}, {"ttl_seconds", 600}};
    services.backend()->setProfile(issued.user.id, profile);

    const QString prefix = QStringLiteral("kelvrin-test-%1-").arg(QUuid::createUuid().toString(QUuid::Id128));
    ASSERT_TRUE(TestEnvironment::runTask(SupabaseSessionStore(std::make_shared<KeychainSecretStore>(prefix))
                                             .save({issued.accessToken, issued.refreshToken, issued.expiresAt,
                                                    issued.user.id, email})));

    auto manager = AccountLayer::install(prefix);
    // Signed in once the keyring has answered.
    ASSERT_TRUE(waitUntil([&] { return Account::currentPrincipalId() == issued.user.id; }));
    ASSERT_TRUE(waitUntil([&] { return services.server()->requestsTo(QStringLiteral("/v2/coaching-profile")).size() == 1
                                       && CoachingProfile::store()->current(issued.user.id, QDateTime::currentDateTimeUtc()); }));
    EXPECT_EQ(services.auth()->refreshCount(), 1);
    EXPECT_NE(manager->backendCredential(), issued.accessToken);

    manager->logOut();
    Account::install(nullptr);
    CoachingProfile::setStore(nullptr);
}

} // namespace
