#pragma once

#include "SecretStore.h"

#include <QHash>
#include <QSet>

#include <functional>

// An in-memory secret store that can be told to refuse writes of some keys,
// the way a locked or broken keyring refuses them. Every call completes
// before it returns.
class ScriptedSecretStore final : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> get(QString key) override
    {
        if (m_unreadable)
            co_return std::nullopt;
        const auto it = m_items.constFind(key);
        co_return it == m_items.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<bool> set(QString key, QString value) override
    {
        ++m_writes;
        if (onWrite) {
            // Once: stands for events that run while a real keyring write waits.
            auto hook = std::move(onWrite);
            onWrite = nullptr;
            hook();
        }
        if (m_refuseAll || m_refused.contains(key))
            co_return false;
        m_items.insert(key, value);
        co_return true;
    }
    QCoro::Task<bool> remove(QString key) override
    {
        if (m_refuseRemoves)
            co_return false;
        m_items.remove(key);
        co_return true;
    }
    // Deletions fail and leave the item (as a keyring that refuses them).
    void refuseRemoves(bool refuse) { m_refuseRemoves = refuse; }

    void refuseWrites(const QString &key) { m_refused.insert(key); }
    void refuseAllWrites(bool refuse) { m_refuseAll = refuse; }
    void allowWrites()
    {
        m_refused.clear();
        m_refuseAll = false;
    }
    // Reads fail (as when the secret service cannot be reached).
    void setUnreadable(bool unreadable) { m_unreadable = unreadable; }
    bool contains(const QString &key) const { return m_items.contains(key); }
    QString raw(const QString &key) const { return m_items.value(key); }
    void setRaw(const QString &key, const QString &value) { m_items.insert(key, value); }
    int writes() const { return m_writes; }

    // Runs (once) inside the next write, before the value is stored.
    std::function<void()> onWrite;

private:
    QHash<QString, QString> m_items;
    QSet<QString> m_refused;
    bool m_refuseAll = false;
    bool m_unreadable = false;
    bool m_refuseRemoves = false;
    int m_writes = 0;
};
