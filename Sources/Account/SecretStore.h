#pragma once

#include <QString>

#include <optional>

// String secrets by key: reads never fail loudly, writes report success.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    virtual std::optional<QString> get(const QString &key) = 0;
    // True when the value was stored.
    virtual bool set(const QString &key, const QString &value) = 0;
    // True when no value is left under the key (removed, or there was none).
    virtual bool remove(const QString &key) = 0;
};
