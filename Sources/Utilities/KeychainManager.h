#pragma once

#include "UserFacingError.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class SecretBackend;

// The one place that touches the desktop's secret store. Every secret is a text
// kept as one item with the attributes service "com.kelvrin.app" and account =
// the caller's key. Nothing is ever written to a plain file instead.
//
// The plain calls block until the store has answered (a locked keyring may
// even wait for the user at its prompt); they never turn an event loop, so
// nothing re-enters the caller while it waits. They are for the keyring's own
// thread: everything on the main thread uses the asynchronous forms, which run
// the same calls there one at a time, in the order they were made
// (KeychainQueue), so the app never waits for the keyring.
class KeychainManager
{
public:
    class KeychainError : public UserFacingError
    {
    public:
        enum class Case {
            saveFailed,
            updateFailed,
            deleteFailed,
            encodingFailed,
        };

        // The message is what the Secret Service or D-Bus said.
        explicit KeychainError(Case errorCase, QString message = {});

        Case errorCase() const { return m_case; }
        const QString &message() const { return m_message; }

        QString description() const override;
        std::optional<QString> recoverySuggestion() const override;

    private:
        Case m_case;
        QString m_message;
    };

    static QString service();       // "com.kelvrin.app"
    static QString legacyService(); // "com.bramblewick.app"

    // The stored text, or none when there is no item or it cannot be read.
    static std::optional<QString> get(const QString &key);
    // Creates the item or replaces its value; throws KeychainError.
    static void save(const QString &key, const QString &value);
    // True when no item is left (deleted, or there was none).
    static bool deleteItem(const QString &key);
    // Moves the account's item from the legacy service. True when nothing is
    // left to do, false when the move must be tried again later.
    static bool migrateFromLegacyService(const QString &account);

    // The same calls on the keyring's thread, queued behind every call made
    // before them; the outcome comes back to the caller's event loop.
    static QCoro::Task<std::optional<QString>> getAsync(QString key);
    // Throws KeychainError as save() does.
    static QCoro::Task<void> saveAsync(QString key, QString value);
    static QCoro::Task<bool> deleteItemAsync(QString key);
    // Moves every account in one queued call, so no call made after it sees
    // the accounts half moved. True when nothing is left to do for any.
    static QCoro::Task<bool> migrateFromLegacyServiceAsync(QStringList accounts);

    // Where the items live; the Secret Service unless replaced (tests).
    // Passing nullptr restores the Secret Service.
    static void setBackend(std::shared_ptr<SecretBackend> backend);
    static std::shared_ptr<SecretBackend> backend();
};
