#pragma once

#include "AccountManager.h"

#include <memory>

// Builds the account layer once at launch, in order: the backend client, the
// coaching-profile cache (also made the process-wide one), the hosted-auth
// client, the login-session store, then the manager, which is installed as
// Account::provider(); then one refresh runs, once the events already waiting
// have been handled (a session from an earlier run signs in without a prompt
// at once, and is renewed when it is within a minute of expiry).
class AccountLayer
{
public:
    AccountLayer() = delete;

    // The key prefix keeps test runs apart from the user's items; the app passes none.
    static std::shared_ptr<AccountManager> install(const QString &secretKeyPrefix = {});
};
