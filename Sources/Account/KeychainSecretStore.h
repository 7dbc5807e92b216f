#pragma once

#include "SecretStore.h"

// Secrets as items of the desktop's secret service, through KeychainManager.
// Each key is the account of one item. The optional prefix keeps separate sets
// of items apart (test processes that share one keyring); the app uses none.
class KeychainSecretStore final : public SecretStore
{
public:
    explicit KeychainSecretStore(QString keyPrefix = {});

    std::optional<QString> get(const QString &key) override;
    // A refused write is logged (key only) and reported as false.
    bool set(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;

private:
    QString m_prefix;
};
