#include "KeychainManager.h"
#include "KeychainQueue.h"

#include "LibsecretBackend.h"
#include "ScriptedSecretBackend.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUuid>

#include <mutex>

#include <libsecret/secret.h>

#include <thread>

using Op = ScriptedSecretBackend::Operation;
using Error = KeychainManager::KeychainError;

namespace {

// Counts the Secret Service items with these attributes, whatever made them.
int countItems(const QString &service, const QString &account)
{
    static const SecretSchema anySchema = {
        "any", SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    GError *error = nullptr;
    GList *items = secret_password_search_sync(&anySchema, SECRET_SEARCH_ALL, nullptr, &error, "service", s.constData(),
                                               "account", a.constData(), nullptr);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return -1;
    }
    const int count = int(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return count;
}

// Every test works on accounts of its own in the real keyring, so test
// processes running side by side never meet.
class KeychainManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_account = newAccount(); }

    void TearDown() override
    {
        KeychainManager::setBackend(nullptr);
        for (const QString &account : std::as_const(m_accounts)) {
            m_real.remove(KeychainManager::service(), account);
            m_real.remove(KeychainManager::legacyService(), account);
        }
    }

    QString newAccount()
    {
        m_accounts.append(QStringLiteral("kelvrin-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        return m_accounts.last();
    }

    std::optional<QByteArray> rawRead(const QString &service, const QString &account)
    {
        const SecretBackend::Result result = m_real.lookup(service, account);
        if (result.status == SecretBackend::Status::Success)
            return result.value;
        EXPECT_EQ(result.status, SecretBackend::Status::NotFound) << result.message.toStdString();
        return std::nullopt;
    }

    void rawWrite(const QString &service, const QString &account, const QByteArray &value)
    {
        ASSERT_EQ(m_real.add(service, account, value).status, SecretBackend::Status::Success);
    }

    std::shared_ptr<ScriptedSecretBackend> installScripted()
    {
        auto scripted = std::make_shared<ScriptedSecretBackend>(std::make_shared<LibsecretBackend>());
        KeychainManager::setBackend(scripted);
        return scripted;
    }

    LibsecretBackend m_real;
    QString m_account;
    QStringList m_accounts;
};

} // namespace

TEST_F(KeychainManagerTest, SaveAddsThenReplacesKeepingOneItem)
{
    EXPECT_EQ(KeychainManager::get(m_account), std::nullopt);
    KeychainManager::save(m_account, QStringLiteral("first"));
    EXPECT_EQ(KeychainManager::get(m_account), QStringLiteral("first"));
    KeychainManager::save(m_account, QStringLiteral("second"));
    EXPECT_EQ(KeychainManager::get(m_account), QStringLiteral("second"));
    EXPECT_EQ(countItems(KeychainManager::service(), m_account), 1);
    EXPECT_EQ(rawRead(KeychainManager::service(), m_account), QByteArray("second"));
}

TEST_F(KeychainManagerTest, TextsRoundTripExactly)
{
    const QString values[] = {
        QString(),
        QStringLiteral("sk-proj-abc123"),
        QStringLiteral("Grüße 🔑 日本語"),
        QStringLiteral("line one\nline two\ttab"),
        QStringLiteral("\uFEFFstarts with a byte-order mark"),
        QStringLiteral("{\"accessToken\":\"a\",\"expiresAt\":781234567.25}"),
        QString(20000, QLatin1Char('k')),
    };
    for (const QString &value : values) {
        KeychainManager::save(m_account, value);
        const std::optional<QString> read = KeychainManager::get(m_account);
        ASSERT_TRUE(read.has_value()) << value.left(40).toStdString();
        EXPECT_EQ(*read, value) << value.left(40).toStdString();
        EXPECT_EQ(rawRead(KeychainManager::service(), m_account), value.toUtf8());
    }
}

TEST_F(KeychainManagerTest, DeleteRemovesAndTreatsMissingAsDone)
{
    EXPECT_TRUE(KeychainManager::deleteItem(m_account));
    KeychainManager::save(m_account, QStringLiteral("value"));
    EXPECT_TRUE(KeychainManager::deleteItem(m_account));
    EXPECT_EQ(KeychainManager::get(m_account), std::nullopt);
    EXPECT_EQ(countItems(KeychainManager::service(), m_account), 0);
}

TEST_F(KeychainManagerTest, ItemThatIsNotUtf8ReadsAsNone)
{
    rawWrite(KeychainManager::service(), m_account, QByteArray("\xff\xfe\x00" "bad", 6));
    EXPECT_EQ(KeychainManager::get(m_account), std::nullopt);
}

TEST_F(KeychainManagerTest, ValueThatCannotBeEncodedIsRefusedAndNothingStored)
{
    const QString loneSurrogate = QStringLiteral("key") + QChar(0xD800);
    try {
        KeychainManager::save(m_account, loneSurrogate);
        FAIL() << "expected an error";
    } catch (const Error &error) {
        EXPECT_EQ(error.errorCase(), Error::Case::encodingFailed);
        EXPECT_EQ(error.description(), QStringLiteral("Failed to encode value as UTF-8"));
        EXPECT_EQ(error.recoverySuggestion(), QStringLiteral("Ensure the value contains only valid UTF-8 characters and try again."));
    }
    EXPECT_EQ(countItems(KeychainManager::service(), m_account), 0);
}

TEST_F(KeychainManagerTest, RefusedAddThrowsSaveFailedWithTheStoreMessage)
{
    auto scripted = installScripted();
    scripted->refuse(Op::Add, QStringLiteral("Cannot create an item in a locked collection"));
    try {
        KeychainManager::save(m_account, QStringLiteral("value"));
        FAIL() << "expected an error";
    } catch (const Error &error) {
        EXPECT_EQ(error.errorCase(), Error::Case::saveFailed);
        EXPECT_EQ(error.description(), QStringLiteral("Keyring save failed (Cannot create an item in a locked collection)"));
        EXPECT_TRUE(error.recoverySuggestion().has_value());
        EXPECT_STREQ(error.what(), "Keyring save failed (Cannot create an item in a locked collection)");
    }
    EXPECT_EQ(countItems(KeychainManager::service(), m_account), 0);
}

TEST_F(KeychainManagerTest, RefusedUpdateThrowsUpdateFailedWithoutAdding)
{
    KeychainManager::save(m_account, QStringLiteral("old"));
    auto scripted = installScripted();
    scripted->refuse(Op::Update, QStringLiteral("Prompt dismissed"));
    try {
        KeychainManager::save(m_account, QStringLiteral("new"));
        FAIL() << "expected an error";
    } catch (const Error &error) {
        EXPECT_EQ(error.errorCase(), Error::Case::updateFailed);
        EXPECT_EQ(error.description(), QStringLiteral("Keyring update failed (Prompt dismissed)"));
    }
    EXPECT_EQ(scripted->callCount(Op::Add), 0);
    EXPECT_EQ(KeychainManager::get(m_account), QStringLiteral("old"));
    EXPECT_EQ(countItems(KeychainManager::service(), m_account), 1);
}

TEST_F(KeychainManagerTest, RefusedReadGivesNoneAndRefusedDeleteGivesFalse)
{
    KeychainManager::save(m_account, QStringLiteral("value"));
    auto scripted = installScripted();
    scripted->refuse(Op::Lookup, QStringLiteral("org.freedesktop.DBus.Error.NoReply"));
    scripted->refuse(Op::Remove, QStringLiteral("Access denied"));
    EXPECT_EQ(KeychainManager::get(m_account), std::nullopt);
    EXPECT_FALSE(KeychainManager::deleteItem(m_account));
    KeychainManager::setBackend(nullptr);
    EXPECT_EQ(KeychainManager::get(m_account), QStringLiteral("value"));
}

TEST(KeychainErrorTest, DescriptionsCarryTheMessage)
{
    EXPECT_EQ(Error(Error::Case::deleteFailed, QStringLiteral("No such object")).description(),
              QStringLiteral("Keyring delete failed (No such object)"));
    EXPECT_TRUE(Error(Error::Case::deleteFailed, QStringLiteral("x")).recoverySuggestion().has_value());
    EXPECT_TRUE(Error(Error::Case::updateFailed, QStringLiteral("x")).recoverySuggestion().has_value());
}

// The legacy move, every combination that matters, against the real keyring.
namespace {

enum class Fault { None, LegacyReadFails, SaveFails, LegacyDeleteFails };

struct MigrationCase
{
    const char *name;
    std::optional<QByteArray> legacy;
    std::optional<QByteArray> current;
    Fault fault;
    bool expectedResult;
    std::optional<QByteArray> expectedLegacy;
    std::optional<QByteArray> expectedCurrent;
};

} // namespace

TEST_F(KeychainManagerTest, LegacyMigrationMatrix)
{
    const QByteArray L("legacy-key");
    const QByteArray C("current-key");
    const QByteArray empty("");
    const QByteArray notUtf8("\xc3\x28", 2);
    const std::optional<QByteArray> none;
    const MigrationCase cases[] = {
        {"nothing anywhere", none, none, Fault::None, true, none, none},
        {"legacy only moves", L, none, Fault::None, true, none, L},
        {"both kept apart", L, C, Fault::None, true, L, C},
        {"current only untouched", none, C, Fault::None, true, none, C},
        {"empty current counts as present", L, empty, Fault::None, true, L, empty},
        {"empty legacy left in place", empty, none, Fault::None, true, empty, none},
        {"legacy not UTF-8 left in place", notUtf8, none, Fault::None, true, notUtf8, none},
        {"legacy read fails", L, none, Fault::LegacyReadFails, false, L, none},
        {"save fails keeps legacy", L, none, Fault::SaveFails, false, L, none},
        {"failed legacy delete is ignored", L, none, Fault::LegacyDeleteFails, true, L, L},
    };
    for (const MigrationCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString account = newAccount();
        if (c.legacy)
            rawWrite(KeychainManager::legacyService(), account, *c.legacy);
        if (c.current)
            rawWrite(KeychainManager::service(), account, *c.current);
        auto scripted = installScripted();
        switch (c.fault) {
        case Fault::None:
            break;
        case Fault::LegacyReadFails:
            scripted->refuse(Op::Lookup, QStringLiteral("locked"), KeychainManager::legacyService());
            break;
        case Fault::SaveFails:
            scripted->refuse(Op::Add, QStringLiteral("locked"));
            break;
        case Fault::LegacyDeleteFails:
            scripted->refuse(Op::Remove, QStringLiteral("denied"), KeychainManager::legacyService());
            break;
        }

        EXPECT_EQ(KeychainManager::migrateFromLegacyService(account), c.expectedResult);
        KeychainManager::setBackend(nullptr);
        EXPECT_EQ(rawRead(KeychainManager::legacyService(), account), c.expectedLegacy);
        EXPECT_EQ(rawRead(KeychainManager::service(), account), c.expectedCurrent);
        if (c.expectedCurrent) {
            EXPECT_EQ(countItems(KeychainManager::service(), account), 1);
        }
    }
}

TEST_F(KeychainManagerTest, SecondMigrationAfterAFailureCompletesTheMove)
{
    rawWrite(KeychainManager::legacyService(), m_account, "legacy");
    auto scripted = installScripted();
    scripted->refuse(Op::Add, QStringLiteral("locked"));
    EXPECT_FALSE(KeychainManager::migrateFromLegacyService(m_account));
    scripted->clearRefusals();
    EXPECT_TRUE(KeychainManager::migrateFromLegacyService(m_account));
    EXPECT_EQ(KeychainManager::get(m_account), QStringLiteral("legacy"));
    EXPECT_EQ(rawRead(KeychainManager::legacyService(), m_account), std::nullopt);
}

// A keyring call blocks its caller and never turns the event loop, so nothing
// queued can run inside it (and re-enter a half-done setter or constructor).
TEST(KeychainManagerThreadingTest, ACallNeverTurnsTheEventLoop)
{
    KeychainManager::setBackend(std::make_shared<ScriptedSecretBackend>());
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    ASSERT_NO_THROW(KeychainManager::save(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(KeychainManager::get(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_TRUE(KeychainManager::migrateFromLegacyService(QStringLiteral("k")));
    EXPECT_TRUE(KeychainManager::deleteItem(QStringLiteral("k")));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(TestEnvironment::waitUntil([&ran] { return ran; }));
    KeychainManager::setBackend(nullptr);
}

TEST(KeychainManagerThreadingTest, WorksFromAWorkerThread)
{
    KeychainManager::setBackend(std::make_shared<ScriptedSecretBackend>());
    std::optional<QString> read;
    std::thread worker([&read] {
        KeychainManager::save(QStringLiteral("k"), QStringLiteral("from a worker"));
        read = KeychainManager::get(QStringLiteral("k"));
    });
    worker.join();
    EXPECT_EQ(read, QStringLiteral("from a worker"));
    KeychainManager::setBackend(nullptr);
}

namespace {

// Threads of this process, or those whose kernel name starts with `prefix`
// (a thread names itself once it runs).
int threadCount(const QByteArray &prefix = {})
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(prefix))
            ++count;
    }
    return count;
}

} // namespace

// A keyring that answers at once: its outcome is in before the caller awaits
// it, and is still told on the caller's loop, after the caller's own code.
TEST(KeychainQueueTest, AnOutcomeAlreadyInIsToldWhenTheLoopTurns)
{
    QFuture<int> future = KeychainQueue::run<int>([] { return 7; });
    KeychainQueue::waitForQueuedCalls();
    ASSERT_TRUE(future.isFinished());

    std::optional<int> told;
    const auto await = [&told](QFuture<int> outcome) -> QCoro::Task<void> {
        told = co_await KeychainQueue::outcomeOf(outcome);
    };
    auto awaiting = await(future);
    EXPECT_FALSE(told.has_value()) << "told before the caller's loop turned";
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return told.has_value(); }));
    EXPECT_EQ(told, 7);
}

// The keyring's thread starts with the first call, and the calls run there
// in the order they were made, whoever made them: a read made after a save
// sees it, a delete made before a save leaves the saved item. Nothing of it
// runs on the calling thread: the caller's loop turns while the store works.
TEST(KeychainQueueTest, CallsRunOnTheKeyringThreadInTheOrderTheyWereMade)
{
    const QByteArray threadName("KeychainQueue");
    auto backend = std::make_shared<ScriptedSecretBackend>();
    KeychainManager::setBackend(backend);
    const int before = threadCount(threadName);

    std::vector<int> finished;
    std::optional<QString> read;
    // Named, so that the coroutines' captures outlive them.
    const auto track = [&finished](int step, auto task) -> QCoro::Task<void> {
        co_await std::move(task);
        finished.push_back(step);
    };
    const auto readInto = [&read](QCoro::Task<std::optional<QString>> task) -> QCoro::Task<void> {
        read = co_await std::move(task);
    };
    auto saved = track(1, KeychainManager::saveAsync(QStringLiteral("k"), QStringLiteral("one")));
    auto removed = track(2, KeychainManager::deleteItemAsync(QStringLiteral("k")));
    auto savedAgain = track(3, KeychainManager::saveAsync(QStringLiteral("k"), QStringLiteral("two")));
    auto readBack = readInto(KeychainManager::getAsync(QStringLiteral("k")));
    // Nothing completes on the calling thread before its loop turns.
    EXPECT_TRUE(finished.empty());
    EXPECT_FALSE(read.has_value());

    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return finished.size() == 3 && read.has_value(); }));
    EXPECT_EQ(finished, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(read, QStringLiteral("two"));
    EXPECT_EQ(threadCount(threadName), std::max(before, 1));
    KeychainQueue::waitForQueuedCalls();
    KeychainManager::setBackend(nullptr);
}
