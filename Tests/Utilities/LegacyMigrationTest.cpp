#include "LegacyMigration.h"

#include "KeychainManager.h"
#include "ScriptedSecretBackend.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using Op = ScriptedSecretBackend::Operation;

namespace {

// The API-key accounts have fixed names, so these tests keep their secrets in
// memory: test processes running side by side must not share them.
class LegacyMigrationTest : public ::testing::Test
{
protected:
    void SetUp() override { KeychainManager::setBackend(m_secrets); }
    void TearDown() override { KeychainManager::setBackend(nullptr); }

    UserDefaults &legacyDefaults() { return *m_legacy; }

    LegacyMigration migration(const QString &bundleIdentifier = QStringLiteral("com.kelvrin.app"))
    {
        return LegacyMigration(m_current, [this] { return std::make_unique<UserDefaults>(m_legacyPath); }, bundleIdentifier);
    }

    void putSecret(const QString &service, const QString &account, const QByteArray &value)
    {
        ASSERT_EQ(m_secrets->add(service, account, value).status, SecretBackend::Status::Success);
    }
    std::optional<QByteArray> secret(const QString &service, const QString &account)
    {
        const SecretBackend::Result result = m_secrets->lookup(service, account);
        return result.status == SecretBackend::Status::Success ? std::optional(result.value) : std::nullopt;
    }

    QTemporaryDir m_dir;
    QString m_legacyPath = m_dir.filePath(QStringLiteral("com.bramblewick.app.ini"));
    UserDefaults m_current{m_dir.filePath(QStringLiteral("com.kelvrin.app.ini"))};
    std::unique_ptr<UserDefaults> m_legacy = std::make_unique<UserDefaults>(m_legacyPath);
    std::shared_ptr<ScriptedSecretBackend> m_secrets = std::make_shared<ScriptedSecretBackend>();
    const QString legacyService = KeychainManager::legacyService();
    const QString service = KeychainManager::service();
};

} // namespace

TEST_F(LegacyMigrationTest, CopiesMissingSettingsUnchangedAndMovesBothKeys)
{
    legacyDefaults().setValue(QStringLiteral("currentDepthLevel"), 3);
    legacyDefaults().setValue(QStringLiteral("jobDescription"), QStringLiteral("legacy JD"));
    legacyDefaults().setValue(QStringLiteral("didCompleteOnboarding"), true);
    legacyDefaults().setValue(QStringLiteral("NSWindow Frame OverlayPanelFrame"), QStringLiteral("1 2 3 4"));
    legacyDefaults().setValue(QStringLiteral("advisoryDeliberationModel"), QStringLiteral("not copied"));
    legacyDefaults().setValue(QStringLiteral("unrelated"), QStringLiteral("not copied"));
    legacyDefaults().sync();
    m_current.setValue(QStringLiteral("jobDescription"), QStringLiteral("current JD"));
    putSecret(legacyService, QStringLiteral("openAIAPIKey"), "sk-legacy");
    putSecret(legacyService, QStringLiteral("advisoryAPIKey"), "adv-legacy");

    TestEnvironment::runTask(migration().run());

    EXPECT_EQ(m_current.integer(QStringLiteral("currentDepthLevel")), 3);
    EXPECT_EQ(m_current.object(QStringLiteral("currentDepthLevel")), legacyDefaults().object(QStringLiteral("currentDepthLevel")));
    EXPECT_EQ(m_current.string(QStringLiteral("jobDescription")), QStringLiteral("current JD"));
    EXPECT_TRUE(m_current.boolValue(QStringLiteral("didCompleteOnboarding")));
    EXPECT_EQ(m_current.string(QStringLiteral("NSWindow Frame OverlayPanelFrame")), QStringLiteral("1 2 3 4"));
    EXPECT_FALSE(m_current.contains(QStringLiteral("advisoryDeliberationModel")));
    EXPECT_FALSE(m_current.contains(QStringLiteral("unrelated")));
    EXPECT_EQ(secret(service, QStringLiteral("openAIAPIKey")), QByteArray("sk-legacy"));
    EXPECT_EQ(secret(service, QStringLiteral("advisoryAPIKey")), QByteArray("adv-legacy"));
    EXPECT_EQ(secret(legacyService, QStringLiteral("openAIAPIKey")), std::nullopt);
    EXPECT_TRUE(m_current.boolValue(QStringLiteral("legacyMigrationDone")));
    // The legacy store is only read.
    EXPECT_EQ(legacyDefaults().string(QStringLiteral("jobDescription")), QStringLiteral("legacy JD"));
}

TEST_F(LegacyMigrationTest, NothingToMoveStillCompletes)
{
    TestEnvironment::runTask(migration().run());
    EXPECT_TRUE(m_current.boolValue(QStringLiteral("legacyMigrationDone")));
}

TEST_F(LegacyMigrationTest, DoneFlagStopsEverything)
{
    m_current.setValue(QStringLiteral("legacyMigrationDone"), QStringLiteral("true"));
    legacyDefaults().setValue(QStringLiteral("asrMode"), QStringLiteral("chunked"));
    legacyDefaults().sync();
    putSecret(legacyService, QStringLiteral("openAIAPIKey"), "sk-legacy");
    const int lookupsBefore = m_secrets->callCount(Op::Lookup);

    TestEnvironment::runTask(migration().run());

    EXPECT_FALSE(m_current.contains(QStringLiteral("asrMode")));
    EXPECT_EQ(m_secrets->callCount(Op::Lookup), lookupsBefore);
    EXPECT_EQ(secret(legacyService, QStringLiteral("openAIAPIKey")), QByteArray("sk-legacy"));
}

TEST_F(LegacyMigrationTest, OtherIdentifierCopiesNothingAndLeavesTheFlagUnset)
{
    legacyDefaults().setValue(QStringLiteral("asrMode"), QStringLiteral("chunked"));
    legacyDefaults().sync();
    putSecret(legacyService, QStringLiteral("openAIAPIKey"), "sk-legacy");

    TestEnvironment::runTask(migration(QStringLiteral("com.kelvrin.app.dev")).run());
    TestEnvironment::runTask(migration(QString()).run());

    EXPECT_FALSE(m_current.contains(QStringLiteral("asrMode")));
    EXPECT_FALSE(m_current.contains(QStringLiteral("legacyMigrationDone")));
    EXPECT_EQ(m_secrets->callCount(Op::Lookup), 0);
}

TEST_F(LegacyMigrationTest, UnreadableSecondKeyLeavesTheFlagUnsetAndIsRetried)
{
    legacyDefaults().setValue(QStringLiteral("overlayMode"), QStringLiteral("pill"));
    legacyDefaults().sync();
    putSecret(legacyService, QStringLiteral("openAIAPIKey"), "sk-legacy");
    putSecret(legacyService, QStringLiteral("advisoryAPIKey"), "adv-legacy");
    m_secrets->refuse(Op::Lookup, QStringLiteral("locked"), legacyService, QStringLiteral("advisoryAPIKey"));

    TestEnvironment::runTask(migration().run());

    EXPECT_EQ(m_current.string(QStringLiteral("overlayMode")), QStringLiteral("pill"));
    EXPECT_EQ(secret(service, QStringLiteral("openAIAPIKey")), QByteArray("sk-legacy"));
    EXPECT_EQ(secret(service, QStringLiteral("advisoryAPIKey")), std::nullopt);
    EXPECT_FALSE(m_current.contains(QStringLiteral("legacyMigrationDone")));

    // Next launch: the store answers again and the move completes.
    m_secrets->clearRefusals();
    m_current.setValue(QStringLiteral("overlayMode"), QStringLiteral("expanded"));
    TestEnvironment::runTask(migration().run());
    EXPECT_EQ(m_current.string(QStringLiteral("overlayMode")), QStringLiteral("expanded"));
    EXPECT_EQ(secret(service, QStringLiteral("advisoryAPIKey")), QByteArray("adv-legacy"));
    EXPECT_TRUE(m_current.boolValue(QStringLiteral("legacyMigrationDone")));
}

TEST_F(LegacyMigrationTest, FirstFailedMoveStillTriesTheSecond)
{
    putSecret(legacyService, QStringLiteral("openAIAPIKey"), "sk-legacy");
    putSecret(legacyService, QStringLiteral("advisoryAPIKey"), "adv-legacy");
    m_secrets->refuse(Op::Add, QStringLiteral("locked"), service, QStringLiteral("openAIAPIKey"));

    TestEnvironment::runTask(migration().run());

    EXPECT_EQ(secret(legacyService, QStringLiteral("openAIAPIKey")), QByteArray("sk-legacy"));
    EXPECT_EQ(secret(service, QStringLiteral("advisoryAPIKey")), QByteArray("adv-legacy"));
    EXPECT_FALSE(m_current.contains(QStringLiteral("legacyMigrationDone")));
}

TEST_F(LegacyMigrationTest, LegacyStoreThatCannotBeOpenedStillMovesSecrets)
{
    putSecret(legacyService, QStringLiteral("openAIAPIKey"), "sk-legacy");
    TestEnvironment::runTask(LegacyMigration(m_current, [] { return std::unique_ptr<UserDefaults>(); }, QStringLiteral("com.kelvrin.app")).run());
    EXPECT_EQ(secret(service, QStringLiteral("openAIAPIKey")), QByteArray("sk-legacy"));
    EXPECT_TRUE(m_current.boolValue(QStringLiteral("legacyMigrationDone")));
}
