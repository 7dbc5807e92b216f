#pragma once

#include <QObject>

// The application-wide notifications of the account layer. Posted and
// delivered on the main thread; none carries data.
class AccountNotifier : public QObject
{
    Q_OBJECT

public:
    static AccountNotifier &instance();

    void postDidSignIn() { Q_EMIT didSignIn(); }
    void postDidSignOut() { Q_EMIT didSignOut(); }
    void postCredentialPersistFailed(QObject *sender) { Q_EMIT credentialPersistFailed(sender); }
    void postCredentialPersistRecovered(QObject *sender) { Q_EMIT credentialPersistRecovered(sender); }
    void postAccountChanged() { Q_EMIT accountChanged(); }

Q_SIGNALS:
    void didSignIn();
    void didSignOut();
    void credentialPersistFailed(QObject *sender);
    void credentialPersistRecovered(QObject *sender);
    // Any change of the signed-in user id, including a silent drop of an expired session.
    void accountChanged();

private:
    AccountNotifier() = default;
};
