#include "AppModelFixture.h"

#include "KeychainManager.h"
#include "UserDefaults.h"

namespace {

const QString kKey = QStringLiteral("openAIAPIKey");

class APIKeyMove : public AppModelFixture
{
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
    EXPECT_EQ(defaults().value(kKey).toString(), QStringLiteral("sk-plain"));
}

TEST_F(APIKeyMove, LegacyKeyIsCopiedAndStaysInTheLegacySettings)
{
    auto legacy = UserDefaults::legacy();
    ASSERT_TRUE(legacy);
    legacy->setValue(kKey, QStringLiteral("sk-legacy"));
    legacy->sync();

    auto model = makeModel();

    EXPECT_EQ(model->openAIAPIKey(), QStringLiteral("sk-legacy"));
    EXPECT_EQ(KeychainManager::get(kKey), QStringLiteral("sk-legacy"));
    EXPECT_EQ(UserDefaults::legacy()->value(kKey).toString(), QStringLiteral("sk-legacy"));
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
    EXPECT_EQ(KeychainManager::get(kKey), QStringLiteral("sk-typed"));

    model->setOpenAIAPIKey(QString());
    EXPECT_EQ(KeychainManager::get(kKey), QString());
    EXPECT_FALSE(model->keychainError().has_value());
}

} // namespace
