#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The one account service of the process, as the rest of the app sees it.
// All members are used on the main thread.
class AccountProviding
{
public:
    virtual ~AccountProviding() = default;

    // The signed-in account's bearer credential for the backend; none when signed out.
    virtual std::optional<QString> backendCredential() const = 0;
    // Renews the stored login session, then refreshes the coaching profile. Never throws.
    virtual QCoro::Task<void> refresh() = 0;
    // The account's user id; none when signed out. An empty id counts as signed out.
    virtual std::optional<QString> principalId() const = 0;
    // Asks the auth service to e-mail a one-time code. Throws a UserFacingError.
    virtual QCoro::Task<void> sendLoginCode(QString email) = 0;
    // Verifies the code and signs in. Throws a UserFacingError.
    virtual QCoro::Task<void> logIn(QString email, QString code) = 0;
    // Signs out and forgets everything of the account. Never fails.
    virtual void logOut() = 0;

    // After the backend refused the credential (HTTP 401): renews the login
    // session even when it is not near expiry, joining a renewal already in
    // flight, then refreshes the coaching profile. Returns whether a credential
    // is available now. Never throws.
    virtual QCoro::Task<bool> refreshAfterUnauthorized()
    {
        co_await refresh();
        co_return backendCredential().has_value();
    }
};
