#include "AppModelFixture.h"

#include "KeychainManager.h"
#include "LibsecretBackend.h"
#include "ScriptedSecretBackend.h"

#include <QDir>
#include <QLockFile>

namespace {

const QString kKey = QStringLiteral("openAIAPIKey");

// These tests use the real Secret Service. Its items are shared by every test
// process, so they hold a lock across processes while they run.
class APIKeyMove : public AppModelFixture
{
protected:
    void SetUp() override
    {
        AppModelFixture::SetUp();
        m_lock = std::make_unique<QLockFile>(QDir::tempPath() + QStringLiteral("/kelvrin-tests-api-key-items.lock"));
        ASSERT_TRUE(m_lock->tryLock(60000)) << "keyring lock not acquired";
        KeychainManager::setBackend(nullptr);
        clearItems();
    }

    void TearDown() override
    {
        KeychainManager::setBackend(nullptr);
        clearItems();
        m_lock.reset();
        AppModelFixture::TearDown();
    }

    static void clearItems()
    {
        auto store = std::make_shared<LibsecretBackend>();
        for (const QString &service : {KeychainManager::service(), KeychainManager::legacyService()}) {
            for (const QString &account : {kKey, QStringLiteral("advisoryAPIKey")})
                store->remove(service, account);
        }
    }

    std::unique_ptr<QLockFile> m_lock;
};

TEST_F(APIKeyMove, PlainTextKeyMovesIntoTheKeyring)
{
    defaults().setValue(kKey, QStringLiteral("sk-plain"));

    auto model = makeModel();

    EXPECT_EQ(model->openAIAPIKey(), QStringLiteral("sk-plain"));
    EXPECT_EQ(KeychainManager::get(kKey), QStringLiteral("sk-plain"));
    EXPECT_FALSE(defaults().contains(kKey));
    EXPECT_FALSE(model->keychainError().has_value());

    // The next launch finds it in the keyring.
    EXPECT_EQ(makeModel()->openAIAPIKey(), QStringLiteral("sk-plain"));
}

TEST_F(APIKeyMove, KeyringKeyWinsAndThePlainTextEntryIsLeftAlone)
{
    ASSERT_NO_THROW(KeychainManager::save(kKey, QStringLiteral("sk-keyring")));
    defaults().setValue(kKey, QStringLiteral("sk-plain"));

    auto model = makeModel();

    EXPECT_EQ(model->openAIAPIKey(), QStringLiteral("sk-keyring"));
    EXPECT_EQ(KeychainManager::get(kKey), QStringLiteral("sk-keyring"));
    EXPECT_EQ(defaults().object(kKey).toString(), QStringLiteral("sk-plain"));
}

TEST_F(APIKeyMove, LegacyKeyIsCopiedAndStaysInTheLegacySettings)
{
    auto legacy = legacyDefaults();
    legacy->setValue(kKey, QStringLiteral("sk-legacy"));
    legacy->sync();

    auto model = makeModel();

    EXPECT_EQ(model->openAIAPIKey(), QStringLiteral("sk-legacy"));
    EXPECT_EQ(KeychainManager::get(kKey), QStringLiteral("sk-legacy"));
    EXPECT_EQ(legacyDefaults()->string(kKey), QStringLiteral("sk-legacy"));

    // Copied again at every launch at which the keyring has no key.
    ASSERT_TRUE(KeychainManager::deleteItem(kKey));
    EXPECT_EQ(makeModel()->openAIAPIKey(), QStringLiteral("sk-legacy"));
}

TEST_F(APIKeyMove, EmptyPlainTextKeyIsIgnored)
{
    defaults().setValue(kKey, QString());
    auto model = makeModel();
    EXPECT_TRUE(model->openAIAPIKey().isEmpty());
    EXPECT_FALSE(KeychainManager::get(kKey).has_value());
}

TEST_F(APIKeyMove, AssignedKeysAreSavedEvenWhenEmpty)
{
    auto model = makeModel();
    model->setOpenAIAPIKey(QStringLiteral("sk-typed"));
    settle(*model);
    EXPECT_EQ(KeychainManager::get(kKey), QStringLiteral("sk-typed"));

    model->setOpenAIAPIKey(QString());
    settle(*model);
    EXPECT_EQ(KeychainManager::get(kKey), QString());
    EXPECT_FALSE(model->keychainError().has_value());
}

TEST_F(APIKeyMove, RefusedSaveKeepsThePlainTextKeyAndReportsTheError)
{
    auto refusing = std::make_shared<ScriptedSecretBackend>(std::make_shared<LibsecretBackend>());
    refusing->refuse(ScriptedSecretBackend::Operation::Update, QStringLiteral("collection is locked"),
                     KeychainManager::service(), kKey);
    KeychainManager::setBackend(refusing);
    defaults().setValue(kKey, QStringLiteral("sk-plain"));

    auto model = makeModel();

    EXPECT_EQ(model->openAIAPIKey(), QStringLiteral("sk-plain"));
    EXPECT_EQ(model->keychainError(),
              QStringLiteral("Failed to save API key: Keyring update failed (collection is locked)"));
    EXPECT_EQ(defaults().string(kKey), QStringLiteral("sk-plain"));
    EXPECT_FALSE(KeychainManager::get(kKey).has_value());

    // Once the keyring accepts it again, the next launch completes the move.
    refusing->clearRefusals();
    auto next = makeModel();
    EXPECT_FALSE(next->keychainError().has_value());
    EXPECT_FALSE(defaults().contains(kKey));
    EXPECT_EQ(KeychainManager::get(kKey), QStringLiteral("sk-plain"));
}

TEST_F(AppModelState, EqualKeyIsSavedAgainAndAFailedSecondKeySaveIsNotShown)
{
    auto model = makeModel();
    model->setOpenAIAPIKey(QStringLiteral("sk-1"));
    settle(*model);
    const int updates = m_secrets->callCount(ScriptedSecretBackend::Operation::Update, KeychainManager::service());
    model->setOpenAIAPIKey(QStringLiteral("sk-1"));
    settle(*model);
    EXPECT_EQ(m_secrets->callCount(ScriptedSecretBackend::Operation::Update, KeychainManager::service()), updates + 1);

    m_secrets->refuse(ScriptedSecretBackend::Operation::Update, QStringLiteral("denied"), KeychainManager::service(),
                      QStringLiteral("advisoryAPIKey"));
    m_secrets->refuse(ScriptedSecretBackend::Operation::Add, QStringLiteral("denied"), KeychainManager::service(),
                      QStringLiteral("advisoryAPIKey"));
    model->setAdvisoryAPIKey(QStringLiteral("adv"));
    settle(*model);
    EXPECT_EQ(model->advisoryAPIKey(), QStringLiteral("adv"));
    EXPECT_FALSE(model->keychainError().has_value());
}

} // namespace

// A setter returns without turning the event loop: nothing queued runs inside
// it, so no signal re-enters half-done work. The keyring writes still land in
// the order they were made, and keychainError tells the last one's outcome.
TEST_F(AppModelState, KeySettersNeverReenterAndTheirWritesLandInOrder)
{
    auto model = makeModel();
    m_secrets->refuse(ScriptedSecretBackend::Operation::Update, QStringLiteral("collection is locked"),
                      KeychainManager::service(), kKey);
    m_secrets->refuse(ScriptedSecretBackend::Operation::Add, QStringLiteral("collection is locked"),
                      KeychainManager::service(), kKey);

    bool queuedRanInside = false;
    bool inSetter = false;
    QMetaObject::invokeMethod(model.get(), [&] { queuedRanInside = inSetter; }, Qt::QueuedConnection);
    inSetter = true;
    model->setOpenAIAPIKey(QStringLiteral("sk-refused"));
    model->setAdvisoryAPIKey(QStringLiteral("adv"));
    inSetter = false;
    EXPECT_FALSE(queuedRanInside) << "the event loop ran inside a setter";

    settle(*model);
    EXPECT_FALSE(queuedRanInside);
    EXPECT_EQ(model->keychainError(), QStringLiteral("Failed to save API key: Keyring update failed (collection is locked)"));

    // Written in order: the last assignment is what the keyring holds and
    // what the error tells.
    m_secrets->clearRefusals();
    for (const char *key : {"sk-1", "sk-2", "sk-3"})
        model->setOpenAIAPIKey(QString::fromLatin1(key));
    settle(*model);
    EXPECT_EQ(KeychainManager::get(kKey), QStringLiteral("sk-3"));
    EXPECT_FALSE(model->keychainError().has_value());
}
