#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// String secrets by key: reads never fail loudly, writes report success. Each
// call completes when the store has answered, without the caller waiting: a
// store that answers at once (in memory) completes before the call returns;
// the keyring's completes on a later turn of the caller's event loop. Calls
// complete in the order they were made.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    virtual QCoro::Task<std::optional<QString>> get(QString key) = 0;
    // True when the value was stored.
    virtual QCoro::Task<bool> set(QString key, QString value) = 0;
    // True when no value is left under the key (removed, or there was none).
    virtual QCoro::Task<bool> remove(QString key) = 0;
};
