#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// The two callbacks that backend callers (transcription, advice) are given:
// the account's bearer credential as it stands, and the handler to call once
// after the backend answered 401. Both go through Account::provider() at call
// time, so they follow sign-in and sign-out. Called on another thread (one
// with an event loop), they hop to the main thread, where the account lives,
// and back.
class BackendCredentials
{
public:
    BackendCredentials() = delete;

    using Provider = std::function<QCoro::Task<std::optional<QString>>()>;
    using UnauthorizedHandler = std::function<QCoro::Task<bool>()>;

    // Returns the credential as it stands; never renews anything.
    static Provider provider();
    // Renews the login session (joining a renewal in flight) and reports
    // whether a credential is available now.
    static UnauthorizedHandler unauthorizedHandler();
};
