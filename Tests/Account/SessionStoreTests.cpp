#include "InMemorySecretStore.h"
#include "KeychainManager.h"
#include "KeychainSecretStore.h"
#include "ScriptedSecretBackend.h"
#include "SupabaseSessionStore.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUuid>

#include <nlohmann/json.hpp>

using TestEnvironment::runTask;

namespace {

// Runs against the desktop's real secret service (gnome-keyring in the test
// run). Every test uses keys of its own, so parallel test processes never meet.
class SessionStoreTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        runTask(sessions.clear());
        runTask(secrets->remove(SupabaseSessionStore::key()));
        KeychainManager::setBackend(nullptr);
    }

    static SupabaseSession sampleSession()
    {
        SupabaseSession session;
        session.accessToken = QStringLiteral("at_123");
        session.refreshToken = QStringLiteral("rt_456");
        session.expiresAt = QDateTime::fromMSecsSinceEpoch(1800000000123, Qt::UTC);
        session.userId = QStringLiteral("user-1");
        session.email = QStringLiteral("ada@example.com");
        return session;
    }

    const QString prefix = QStringLiteral("kelvrin-test-%1-").arg(QUuid::createUuid().toString(QUuid::Id128));
    std::shared_ptr<KeychainSecretStore> secrets = std::make_shared<KeychainSecretStore>(prefix);
    SupabaseSessionStore sessions{secrets};
};

TEST_F(SessionStoreTest, ASavedSessionReadsBackEqual)
{
    ASSERT_FALSE(runTask(sessions.session()).has_value());
    ASSERT_TRUE(runTask(sessions.save(sampleSession())));
    EXPECT_EQ(runTask(sessions.session()), sampleSession());
    // The item lives under the prefixed key in the real store.
    EXPECT_TRUE(KeychainManager::get(prefix + SupabaseSessionStore::key()).has_value());

    runTask(sessions.clear());
    EXPECT_FALSE(runTask(sessions.session()).has_value());
    runTask(sessions.clear()); // nothing stored: no error
}

TEST_F(SessionStoreTest, StoredFormUsesFieldNamesAndTheReferenceDate)
{
    SupabaseSession session = sampleSession();
    session.email.reset();
    ASSERT_TRUE(runTask(sessions.save(session)));
    const auto json = nlohmann::json::parse(runTask(secrets->get(SupabaseSessionStore::key()))->toStdString());
    EXPECT_FALSE(json.contains("email"));
    EXPECT_EQ(json["accessToken"], "at_123");
    EXPECT_EQ(json["userId"], "user-1");
    // 2027-01-15 08:00:00.123 UTC counted from 2001-01-01.
    EXPECT_DOUBLE_EQ(json["expiresAt"].get<double>(), 1800000000.123 - 978307200.0);
    EXPECT_EQ(runTask(sessions.session()), session);
}

TEST_F(SessionStoreTest, UnreadableItemsReadAsNoSessionAndStayUntilReplaced)
{
    const QList<QString> stored = {
        QStringLiteral("not json"),
        QStringLiteral(R"({"accessToken":"a","refreshToken":"r","expiresAt":1})"),
        QStringLiteral(R"({"accessToken":"a","refreshToken":"r","expiresAt":"2020","userId":"u"})"),
    };
    for (const QString &text : stored) {
        ASSERT_TRUE(runTask(secrets->set(SupabaseSessionStore::key(), text)));
        EXPECT_FALSE(runTask(sessions.session()).has_value()) << text.toStdString();
        EXPECT_EQ(runTask(secrets->get(SupabaseSessionStore::key())), text);
    }
    ASSERT_TRUE(runTask(secrets->set(SupabaseSessionStore::key(),
                             QStringLiteral(R"({"accessToken":"a","refreshToken":"r","expiresAt":0,"userId":"u","email":null})"))));
    const auto session = runTask(sessions.session());
    ASSERT_TRUE(session.has_value());
    EXPECT_FALSE(session->email.has_value());
    EXPECT_EQ(session->expiresAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
}

QStringList capturedLog;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLog.append(message);
}

TEST_F(SessionStoreTest, ARefusedWriteIsLoggedByKeyAndKeepsThePreviousSession)
{
    ASSERT_TRUE(runTask(sessions.save(sampleSession())));
    auto scripted = std::make_shared<ScriptedSecretBackend>(KeychainManager::backend());
    scripted->refuse(ScriptedSecretBackend::Operation::Update, QStringLiteral("collection is locked"));
    scripted->refuse(ScriptedSecretBackend::Operation::Add, QStringLiteral("collection is locked"));
    KeychainManager::setBackend(scripted);

    SupabaseSession renewed = sampleSession();
    renewed.accessToken = QStringLiteral("at_secret_new");
    capturedLog.clear();
    const auto previous = qInstallMessageHandler(captureLog);
    const bool saved = runTask(sessions.save(renewed));
    qInstallMessageHandler(previous);

    EXPECT_FALSE(saved);
    ASSERT_EQ(capturedLog.size(), 1);
    EXPECT_TRUE(capturedLog.first().startsWith(QStringLiteral("Keychain save failed for ") + prefix
                                               + SupabaseSessionStore::key()));
    EXPECT_FALSE(capturedLog.first().contains(QStringLiteral("at_secret_new")));
    EXPECT_EQ(runTask(sessions.session()), sampleSession());
}

TEST(InMemorySecretStoreTest, SetAlwaysSucceedsAndRemoveForgets)
{
    InMemorySecretStore store;
    EXPECT_TRUE(runTask(store.set(QStringLiteral("k"), QStringLiteral("v"))));
    EXPECT_TRUE(runTask(store.set(QStringLiteral("k"), QString())));
    EXPECT_EQ(runTask(store.get(QStringLiteral("k"))), QString());
    runTask(store.remove(QStringLiteral("k")));
    runTask(store.remove(QStringLiteral("missing")));
    EXPECT_FALSE(runTask(store.get(QStringLiteral("k"))).has_value());
}

} // namespace
