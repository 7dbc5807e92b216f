#include "FixedAccount.h"

FixedAccount::FixedAccount(std::optional<QString> id, std::optional<QString> credential)
    : m_id(std::move(id))
    , m_credential(std::move(credential))
{
}

std::optional<QString> FixedAccount::backendCredential() const
{
    return m_credential;
}

QCoro::Task<void> FixedAccount::refresh()
{
    co_return;
}

std::optional<QString> FixedAccount::principalId() const
{
    return m_id;
}

QCoro::Task<void> FixedAccount::sendLoginCode(QString)
{
    co_return;
}

QCoro::Task<void> FixedAccount::logIn(QString, QString)
{
    co_return;
}

void FixedAccount::logOut() {}
