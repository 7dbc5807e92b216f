#pragma once

#include "SecretStore.h"

// Secrets as items of the desktop's secret service, through KeychainManager's
// queued calls: the keyring's prompts and delays never hold the caller. Each
// key is the account of one item. The optional prefix keeps separate sets of
// items apart (test processes that share one keyring); the app uses none.
class KeychainSecretStore final : public SecretStore
{
public:
    explicit KeychainSecretStore(QString keyPrefix = {});

    QCoro::Task<std::optional<QString>> get(QString key) override;
    // A refused write is logged (key only) and reported as false.
    QCoro::Task<bool> set(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    QString m_prefix;
};
