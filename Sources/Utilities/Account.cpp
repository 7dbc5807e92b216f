#include "Account.h"

#include <QCoreApplication>
#include <QThread>

namespace {

class SignedOutAccount final : public AccountProviding
{
public:
    std::optional<QString> backendCredential() const override { return std::nullopt; }
    QCoro::Task<void> refresh() override { co_return; }
    std::optional<QString> principalId() const override { return std::nullopt; }
    QCoro::Task<void> sendLoginCode(QString) override
    {
        throw AccountUnavailableError();
        co_return;
    }
    QCoro::Task<void> logIn(QString, QString) override
    {
        throw AccountUnavailableError();
        co_return;
    }
    void logOut() override {}
};

std::shared_ptr<AccountProviding> &installedProvider()
{
    static std::shared_ptr<AccountProviding> provider = std::make_shared<SignedOutAccount>();
    return provider;
}

} // namespace

QString AccountUnavailableError::description() const
{
    return QStringLiteral("Login isn't available in this build.");
}

AccountProviding &Account::provider()
{
    return *installedProvider();
}

void Account::install(std::shared_ptr<AccountProviding> provider)
{
    installedProvider() = provider ? std::move(provider) : std::make_shared<SignedOutAccount>();
}

std::optional<QString> Account::currentPrincipalId()
{
    const auto *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        return std::nullopt;
    auto id = provider().principalId();
    if (id && id->isEmpty())
        return std::nullopt;
    return id;
}
