#include "KeychainSecretStore.h"

#include "KelvrinLogger.h"
#include "KeychainManager.h"

KeychainSecretStore::KeychainSecretStore(QString keyPrefix)
    : m_prefix(std::move(keyPrefix))
{
}

std::optional<QString> KeychainSecretStore::get(const QString &key)
{
    return KeychainManager::get(m_prefix + key);
}

bool KeychainSecretStore::set(const QString &key, const QString &value)
{
    try {
        KeychainManager::save(m_prefix + key, value);
        return true;
    } catch (const KeychainManager::KeychainError &error) {
        qCWarning(KelvrinLogger::app, "Keychain save failed for %s: %s", qUtf8Printable(m_prefix + key),
                  qUtf8Printable(error.description()));
        return false;
    }
}

bool KeychainSecretStore::remove(const QString &key)
{
    return KeychainManager::deleteItem(m_prefix + key);
}
