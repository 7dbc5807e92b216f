#pragma once

#include "AccountProviding.h"

#include <optional>

// An account service whose user id (and, if given, credential) the test sets;
// sign-in and sign-out do nothing.
class FixedAccount final : public AccountProviding
{
public:
    explicit FixedAccount(std::optional<QString> id, std::optional<QString> credential = std::nullopt);

    std::optional<QString> backendCredential() const override;
    QCoro::Task<void> refresh() override;
    std::optional<QString> principalId() const override;
    QCoro::Task<void> sendLoginCode(QString email) override;
    QCoro::Task<void> logIn(QString email, QString code) override;
    void logOut() override;

private:
    std::optional<QString> m_id;
    std::optional<QString> m_credential;
};
