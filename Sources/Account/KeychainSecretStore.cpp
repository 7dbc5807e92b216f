#include "KeychainSecretStore.h"

#include "KelvrinLogger.h"
#include "KeychainManager.h"

KeychainSecretStore::KeychainSecretStore(QString keyPrefix)
    : m_prefix(std::move(keyPrefix))
{
}

// Nothing of the store is touched once a call waits: it may be gone by then.
QCoro::Task<std::optional<QString>> KeychainSecretStore::get(QString key)
{
    co_return co_await KeychainManager::getAsync(m_prefix + key);
}

QCoro::Task<bool> KeychainSecretStore::set(QString key, QString value)
{
    const QString account = m_prefix + key;
    try {
        co_await KeychainManager::saveAsync(account, std::move(value));
        co_return true;
    } catch (const KeychainManager::KeychainError &error) {
        qCWarning(KelvrinLogger::app, "Keychain save failed for %s: %s", qUtf8Printable(account),
                  qUtf8Printable(error.description()));
        co_return false;
    }
}

QCoro::Task<bool> KeychainSecretStore::remove(QString key)
{
    co_return co_await KeychainManager::deleteItemAsync(m_prefix + key);
}
