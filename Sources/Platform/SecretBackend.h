#pragma once

#include <QByteArray>
#include <QString>

// Where secrets live: items identified by a service and an account name.
// Every call blocks until the store has answered (a locked collection may even
// wait for the user to unlock it): the app makes them on the keyring's own
// thread only (KeychainQueue), never on the main thread.
class SecretBackend
{
public:
    enum class Status {
        Success,
        NotFound,
        Failed,
    };

    struct Result
    {
        Status status = Status::Failed;
        QByteArray value; // the secret, for a successful lookup
        QString message;  // why it failed, as the store or the bus said it

        static Result success(QByteArray value = {});
        static Result notFound();
        static Result failed(QString message);
    };

    virtual ~SecretBackend();

    // The secret of the item with these attributes.
    virtual Result lookup(const QString &service, const QString &account) = 0;
    // Replaces the secret of every existing item with these attributes;
    // NotFound when there is none.
    virtual Result update(const QString &service, const QString &account, const QByteArray &value) = 0;
    // Creates an item with these attributes.
    virtual Result add(const QString &service, const QString &account, const QByteArray &value) = 0;
    // Deletes every item with these attributes; NotFound when there was none.
    virtual Result remove(const QString &service, const QString &account) = 0;
};
