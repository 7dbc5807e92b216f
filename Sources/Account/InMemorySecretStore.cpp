#include "InMemorySecretStore.h"

#include <QMutexLocker>

std::optional<QString> InMemorySecretStore::get(const QString &key)
{
    QMutexLocker locker(&m_lock);
    const auto it = m_dict.constFind(key);
    if (it == m_dict.constEnd())
        return std::nullopt;
    return *it;
}

bool InMemorySecretStore::set(const QString &key, const QString &value)
{
    QMutexLocker locker(&m_lock);
    m_dict.insert(key, value);
    return true;
}

bool InMemorySecretStore::remove(const QString &key)
{
    QMutexLocker locker(&m_lock);
    m_dict.remove(key);
    return true;
}
