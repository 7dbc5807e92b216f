#include "Account.h"
#include "FixedAccount.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QThread>

namespace {

class AccountTest : public ::testing::Test
{
protected:
    void TearDown() override { Account::install(nullptr); }
};

} // namespace

TEST_F(AccountTest, PlaceholderIsSignedOutAndRefusesSignIn)
{
    EXPECT_FALSE(Account::provider().principalId());
    EXPECT_FALSE(Account::provider().backendCredential());
    EXPECT_FALSE(Account::currentPrincipalId());
    EXPECT_THROW(TestEnvironment::runTask(Account::provider().logIn(QStringLiteral("a@b.c"), QStringLiteral("123456"))),
                 AccountUnavailableError);
}

TEST_F(AccountTest, EmptyUserIdCountsAsSignedOut)
{
    Account::install(std::make_shared<FixedAccount>(QString()));
    EXPECT_FALSE(Account::currentPrincipalId());
    Account::install(std::make_shared<FixedAccount>(QStringLiteral("user-1")));
    EXPECT_EQ(Account::currentPrincipalId(), QStringLiteral("user-1"));
}

TEST_F(AccountTest, OffMainThreadActsSignedOut)
{
    Account::install(std::make_shared<FixedAccount>(QStringLiteral("user-1")));
    std::optional<QString> seen = QStringLiteral("unset");
    QThread *thread = QThread::create([&] { seen = Account::currentPrincipalId(); });
    thread->start();
    thread->wait();
    delete thread;
    EXPECT_FALSE(seen);
}
