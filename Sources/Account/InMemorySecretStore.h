#pragma once

#include "SecretStore.h"

#include <QHash>
#include <QMutex>

// Secrets in a locked dictionary, for use without a secret service. The app's
// own wiring never uses it.
class InMemorySecretStore final : public SecretStore
{
public:
    std::optional<QString> get(const QString &key) override;
    bool set(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;

private:
    QHash<QString, QString> m_dict;
    QMutex m_lock;
};
