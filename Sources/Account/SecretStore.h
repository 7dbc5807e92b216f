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
    virtual void remove(const QString &key) = 0;
};
