#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class UserDefaults;

// Moves what the legacy installation left behind: settings that the current
// store lacks are copied unchanged from the legacy store, and the two API-key
// secrets are moved from the legacy service. "legacyMigrationDone" is set only
// when both secret moves succeed, so a failed move is retried at the next
// launch (the settings copy never overwrites, so repeating it is harmless).
// The settings are copied before run() returns; the secrets move on the
// keyring's thread, queued before any keyring call made after run() returns,
// and the task ends once the keyring has answered.
class LegacyMigration
{
public:
    using LegacyOpener = std::function<std::unique_ptr<UserDefaults>()>;

    // Runs only for the application identifier "com.kelvrin.app".
    LegacyMigration(UserDefaults &defaults, LegacyOpener openLegacy, QString bundleIdentifier);

    QCoro::Task<void> run();

    static QString doneKey(); // "legacyMigrationDone"
    // The settings copied from the legacy store, in order.
    static const QStringList &legacyKeys();
    // The secret accounts moved from the legacy service, in order.
    static const QStringList &secretAccounts();

private:
    UserDefaults &m_defaults;
    LegacyOpener m_openLegacy;
    QString m_bundleIdentifier;
};
