#include "Account.h"
#include "BackendCredentials.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>

using TestEnvironment::waitUntil;

namespace {

// Records the thread it is used on.
class ThreadCheckingAccount : public AccountProviding
{
public:
    std::optional<QString> backendCredential() const override
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            usedOffMain = true;
        return credential;
    }
    QCoro::Task<void> refresh() override
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            usedOffMain = true;
        ++refreshes;
        credential = QStringLiteral("renewed");
        co_return;
    }
    std::optional<QString> principalId() const override { return QStringLiteral("u"); }
    QCoro::Task<void> sendLoginCode(QString) override { co_return; }
    QCoro::Task<void> logIn(QString, QString) override { co_return; }
    void logOut() override {}

    std::optional<QString> credential = QStringLiteral("first");
    mutable std::atomic<bool> usedOffMain = false;
    std::atomic<int> refreshes = 0;
};

TEST(BackendCredentialsTest, CallsFromAWorkerThreadHopToTheMainThreadAndBack)
{
    auto account = std::make_shared<ThreadCheckingAccount>();
    Account::install(account);

    QThread worker;
    worker.start();
    QObject context;
    context.moveToThread(&worker);

    std::atomic<bool> done = false;
    std::optional<QString> before;
    bool available = false;
    std::optional<QString> after;
    auto body = [&]() -> QCoro::Task<void> {
        before = co_await BackendCredentials::provider()();
        available = co_await BackendCredentials::unauthorizedHandler()();
        after = co_await BackendCredentials::provider()();
        done = true;
    };
    QMetaObject::invokeMethod(&context, [&] { body(); }, Qt::QueuedConnection);
    const bool finished = waitUntil([&] { return done.load(); });
    worker.quit();
    worker.wait();
    Account::install(nullptr);

    ASSERT_TRUE(finished);
    EXPECT_EQ(before, QStringLiteral("first"));
    EXPECT_TRUE(available);
    EXPECT_EQ(after, QStringLiteral("renewed"));
    EXPECT_EQ(account->refreshes, 1);
    EXPECT_FALSE(account->usedOffMain);
}

} // namespace
