// The account layer against a keyring that holds its answers back, as GNOME
// Keyring does while its unlock or "create keyring" prompt waits for the
// user: libsecret talks to a Secret Service of the test's own, on a private
// bus. Whatever the keyring is waiting for, the main loop goes on (the panic
// hide and the hot keys are served on it), and what the keyring answers in
// the end still arrives.
#include "AccountManager.h"
#include "EnvironmentOverride.h"
#include "KelvrinAPIClient.h"
#include "KeychainSecretStore.h"
#include "StandInSecretService.h"
#include "StandInServices.h"
#include "SupabaseAuthClient.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

const QString email = QStringLiteral("ada@example.com");

class HeldKeyring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString reason;
        ASSERT_TRUE(keyring.start(seeded, &reason)) << reason.toStdString();
        bus.emplace("DBUS_SESSION_BUS_ADDRESS", keyring.busAddress().toUtf8());
        ASSERT_TRUE(services.listen());
        userId = services.auth()->addAccount(email);
        auth = std::make_shared<SupabaseAuthClient>(services.baseUrl(), FakeAuthService::defaultPublishableKey(),
                                                    nullptr, HttpCallLimits{.idleTimeout = 2s});
        api = std::make_shared<KelvrinAPIClient>(services.baseUrl(), nullptr, HttpCallLimits{.idleTimeout = 2s});
    }

    std::unique_ptr<AccountManager> makeManager()
    {
        auto store = std::make_shared<KeychainSecretStore>(prefix);
        auto sessions = std::make_shared<SupabaseSessionStore>(store, &settings);
        auto profiles = std::make_shared<CoachingProfileStore>(store, QStringLiteral("profile-secret"));
        return std::make_unique<AccountManager>(api, profiles, auth, sessions);
    }

    // Whether an event posted now is handled before the keyring answers
    // `method` once more: the main loop is free while the keyring holds it.
    bool loopTurnsWhileHeld(const QString &method)
    {
        const int answered = keyring.timesSaid(QStringLiteral("answered ") + method);
        bool served = false;
        QTimer::singleShot(0, [&served] { served = true; });
        if (!waitUntil([&] { return served; }, 30s))
            return false;
        return keyring.timesSaid(QStringLiteral("answered ") + method) == answered;
    }

    QString sessionAccount() const { return prefix + SupabaseSessionStore::key(); }

    const QString prefix = QStringLiteral("held-%1-").arg(QUuid::createUuid().toString(QUuid::Id128));
    QList<StandInSecretService::Item> seeded;
    StandInSecretService keyring;
    std::optional<EnvironmentOverride> bus;
    QTemporaryDir settingsDir;
    UserDefaults settings{settingsDir.filePath(QStringLiteral("settings.ini"))};
    StandInServices services;
    QString userId;
    std::shared_ptr<SupabaseAuthClient> auth;
    std::shared_ptr<KelvrinAPIClient> api;
};

// The "create keyring" prompt at sign-in: the keyring holds the session's write.
TEST_F(HeldKeyring, ASignInWhoseWriteTheKeyringHoldsLeavesTheLoopFreeAndSignsInOnceItAnswers)
{
    auto manager = makeManager();
    ASSERT_TRUE(keyring.waitUntilSaid(QStringLiteral("answered SearchItems"))) << "the launch read";
    runTask(manager->sendLoginCode(email));

    keyring.hold({QStringLiteral("SearchItems"), QStringLiteral("CreateItem"), QStringLiteral("SetSecret")}, 10s);
    bool signedIn = false;
    const auto signIn = [&]() -> QCoro::Task<void> {
        co_await manager->logIn(email, services.auth()->lastCode(email));
        signedIn = true;
    };
    auto signingIn = signIn();
    ASSERT_TRUE(keyring.waitUntilSaid(QStringLiteral("held SearchItems")));
    EXPECT_TRUE(loopTurnsWhileHeld(QStringLiteral("SearchItems")));
    EXPECT_FALSE(signedIn);

    keyring.release();
    ASSERT_TRUE(waitUntil([&] { return signedIn; }, 20s));
    EXPECT_EQ(manager->principalId(), userId);
    const QStringList stored = keyring.secrets({{QStringLiteral("account"), sessionAccount()}});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.first().contains(userId));
}

class HeldKeyringWithASession : public HeldKeyring
{
protected:
    void SetUp() override
    {
        const SupabaseSession session{QStringLiteral("stored-access"), QStringLiteral("stored-refresh"),
                                      QDateTime::currentDateTimeUtc().addSecs(3600), QStringLiteral("stored-user"),
                                      email};
        seeded = {{{{QStringLiteral("service"), QStringLiteral("com.kelvrin.app")},
                    {QStringLiteral("account"), sessionAccount()}},
                   QString::fromStdString(nlohmann::json(session).dump())}};
        HeldKeyring::SetUp();
    }
};

// The keyring is locked at launch: the stored session's read waits for the user.
TEST_F(HeldKeyringWithASession, TheLaunchReadOfTheStoredSessionLeavesTheLoopFreeAndSignsInOnceItAnswers)
{
    keyring.hold({QStringLiteral("SearchItems"), QStringLiteral("GetSecrets")}, 10s);
    auto manager = makeManager();
    ASSERT_TRUE(keyring.waitUntilSaid(QStringLiteral("held SearchItems")));
    EXPECT_TRUE(loopTurnsWhileHeld(QStringLiteral("SearchItems")));
    EXPECT_FALSE(manager->principalId().has_value());

    keyring.release();
    ASSERT_TRUE(waitUntil([&] { return manager->principalId().has_value(); }, 20s));
    EXPECT_EQ(manager->principalId(), QStringLiteral("stored-user"));
    EXPECT_EQ(manager->backendCredential(), QStringLiteral("stored-access"));
}

} // namespace
