#include "DeferredCall.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include <memory>

using TestEnvironment::waitUntil;

// Start-up work goes behind everything already queued and behind what is
// queued after it in the same turn (the panel's show is queued last of all).
TEST(DeferredCallTest, RunsAfterNormalEventsQueuedBeforeAndAfterIt)
{
    QObject context;
    QStringList order;
    QMetaObject::invokeMethod(&context, [&] { order.append(QStringLiteral("queued before")); }, Qt::QueuedConnection);
    DeferredCall::afterPendingEvents(&context, [&] { order.append(QStringLiteral("deferred")); });
    QMetaObject::invokeMethod(&context, [&] { order.append(QStringLiteral("queued after")); }, Qt::QueuedConnection);
    EXPECT_TRUE(order.isEmpty()) << "nothing runs inside the call";

    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("queued before"), QStringLiteral("queued after"),
                                  QStringLiteral("deferred")}));
}

TEST(DeferredCallTest, NothingRunsOnceTheContextIsGone)
{
    bool ran = false;
    bool later = false;
    auto context = std::make_unique<QObject>();
    DeferredCall::afterPendingEvents(context.get(), [&] { ran = true; });
    context.reset();
    QObject other;
    DeferredCall::afterPendingEvents(&other, [&] { later = true; });
    ASSERT_TRUE(waitUntil([&] { return later; }));
    EXPECT_FALSE(ran);
}

TEST(DeferredCallTest, TheFunctionMayDestroyItsContext)
{
    auto *context = new QObject;
    bool destroyed = false;
    QObject::connect(context, &QObject::destroyed, [&] { destroyed = true; });
    DeferredCall::afterPendingEvents(context, [context] { delete context; });
    ASSERT_TRUE(waitUntil([&] { return destroyed; }));
}
