#pragma once

#include <QByteArray>

#include <optional>

// An environment variable changed for a scope, and put back as it was
// (set to its old value, or unset) when the scope ends.
class EnvironmentOverride
{
public:
    // Changes nothing now: the test changes the variable itself.
    explicit EnvironmentOverride(const char *name);
    // Sets the variable to `value`, or unsets it for none.
    EnvironmentOverride(const char *name, const std::optional<QByteArray> &value);
    ~EnvironmentOverride();

    EnvironmentOverride(const EnvironmentOverride &) = delete;
    EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};
