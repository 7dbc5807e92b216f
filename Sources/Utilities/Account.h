#pragma once

#include "AccountProviding.h"
#include "UserFacingError.h"

#include <memory>

// Thrown by the signed-out placeholder when sign-in is attempted before the
// account layer is installed.
class AccountUnavailableError : public UserFacingError
{
public:
    QString description() const override;
};

// Holder of the process-wide account service. Until the app installs the real
// manager it holds a signed-out placeholder: no user id, no credential.
class Account
{
public:
    Account() = delete;

    static AccountProviding &provider();
    // Installs the account service; nullptr puts the signed-out placeholder back.
    static void install(std::shared_ptr<AccountProviding> provider);

    // The signed-in user id, with an empty id counted as signed out. Only
    // answers on the main thread; any other thread acts as signed out.
    static std::optional<QString> currentPrincipalId();
};
