#include "InMemorySecretStore.h"

#include <QMutexLocker>

QCoro::Task<std::optional<QString>> InMemorySecretStore::get(QString key)
{
    QMutexLocker locker(&m_lock);
    const auto it = m_dict.constFind(key);
    if (it == m_dict.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<bool> InMemorySecretStore::set(QString key, QString value)
{
    QMutexLocker locker(&m_lock);
    m_dict.insert(key, value);
    co_return true;
}

QCoro::Task<bool> InMemorySecretStore::remove(QString key)
{
    QMutexLocker locker(&m_lock);
    m_dict.remove(key);
    co_return true;
}
