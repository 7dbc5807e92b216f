#pragma once

#include "SecretStore.h"

#include <QHash>
#include <QMutex>

// Secrets in a locked dictionary, for use without a secret service. Every
// call completes before it returns. The app's own wiring never uses it.
class InMemorySecretStore final : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> get(QString key) override;
    QCoro::Task<bool> set(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    QHash<QString, QString> m_dict;
    QMutex m_lock;
};
