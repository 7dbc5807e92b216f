#include "AppModelFixture.h"

#include "KeychainManager.h"
#include "UserDefaults.h"

#include <QDir>

void AppModelFixture::SetUp()
{
    m_keyringLock = std::make_unique<QLockFile>(QDir::tempPath() + QStringLiteral("/kelvrin-tests-api-key-items.lock"));
    m_keyringLock->setStaleLockTime(0);
    ASSERT_TRUE(m_keyringLock->tryLock(60000)) << "keyring lock not acquired";

    defaults().clear();
    if (auto legacy = UserDefaults::legacy())
        legacy->clear();
    ASSERT_TRUE(KeychainManager::remove(QStringLiteral("openAIAPIKey")));
    ASSERT_TRUE(KeychainManager::remove(QStringLiteral("advisoryAPIKey")));
}

void AppModelFixture::TearDown()
{
    KeychainManager::remove(QStringLiteral("openAIAPIKey"));
    KeychainManager::remove(QStringLiteral("advisoryAPIKey"));
    m_keyringLock.reset();
}

QSettings &AppModelFixture::defaults()
{
    return UserDefaults::standard();
}

QStringList AppModelFixture::storedKeys()
{
    QStringList keys = defaults().allKeys();
    keys.sort();
    return keys;
}

std::unique_ptr<AppModel> AppModelFixture::makeModel()
{
    return std::make_unique<AppModel>();
}
