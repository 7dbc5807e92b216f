#include "BackendCredentials.h"

#include "Account.h"

BackendCredentials::Provider BackendCredentials::provider()
{
    return []() -> QCoro::Task<std::optional<QString>> { co_return Account::provider().backendCredential(); };
}

BackendCredentials::UnauthorizedHandler BackendCredentials::unauthorizedHandler()
{
    return []() -> QCoro::Task<bool> { co_return co_await Account::provider().refreshAfterUnauthorized(); };
}
