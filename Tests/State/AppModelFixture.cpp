#include "AppModelFixture.h"

#include "KeychainManager.h"
#include "TestEnvironment.h"
#include "ScriptedSecretBackend.h"

#include <QSettings>

void AppModelFixture::SetUp()
{
    m_secrets = std::make_shared<ScriptedSecretBackend>();
    KeychainManager::setBackend(m_secrets);
    defaults().clear();
    legacyDefaults()->clear();
}

void AppModelFixture::TearDown()
{
    KeychainManager::setBackend(nullptr);
}

UserDefaults &AppModelFixture::defaults()
{
    return UserDefaults::standard();
}

std::unique_ptr<UserDefaults> AppModelFixture::legacyDefaults()
{
    return UserDefaults::forDomain(UserDefaults::legacyDomain());
}

QStringList AppModelFixture::storedKeys()
{
    defaults().sync();
    QStringList keys = QSettings(defaults().filePath(), QSettings::IniFormat).allKeys();
    keys.sort();
    return keys;
}

std::unique_ptr<AppModel> AppModelFixture::makeModel()
{
    auto model = std::make_unique<AppModel>();
    settle(*model);
    return model;
}

void AppModelFixture::settle(AppModel &model)
{
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !model.hasPendingKeyringWrites(); }))
        << "keyring writes did not land";
}
