#include "StreamBatcher.h"
#include "VirtualBatchScheduler.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class StreamBatcherTest : public ::testing::Test
{
protected:
    std::shared_ptr<VirtualBatchScheduler> clock = std::make_shared<VirtualBatchScheduler>();
    QStringList delivered;
    StreamBatcher batcher{[this](const QString &text) { delivered.append(text); }, 33ms, clock};
};

TEST_F(StreamBatcherTest, FirstChunkIsDeliveredInsideAppendAndTheRestAtTheNextTick)
{
    batcher.append(QStringLiteral("a"));
    EXPECT_EQ(delivered, QStringList{QStringLiteral("a")});
    batcher.append(QStringLiteral("b"));
    batcher.append(QStringLiteral("c"));
    clock->advance(32ms);
    EXPECT_EQ(delivered.size(), 1);
    clock->advance(1ms);
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("a"), QStringLiteral("bc")}));
    // A quiet interval ends the burst: the next chunk is delivered at once again.
    EXPECT_TRUE(batcher.isTicking());
    clock->advance(33ms);
    EXPECT_FALSE(batcher.isTicking());
    EXPECT_EQ(clock->pending(), 0);
    batcher.append(QStringLiteral("d"));
    EXPECT_EQ(delivered.last(), QStringLiteral("d"));
}

TEST_F(StreamBatcherTest, EmptyChunkDeliversNothingAndStartsNoTick)
{
    batcher.append(QString());
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_FALSE(batcher.isTicking());
    EXPECT_EQ(clock->pending(), 0);
}

TEST_F(StreamBatcherTest, FinishDeliversThePendingTailOnceAndNothingAfter)
{
    batcher.append(QStringLiteral("x"));
    batcher.finish(); // the leading flush already delivered "x"
    EXPECT_EQ(delivered, QStringList{QStringLiteral("x")});

    StreamBatcher second([this](const QString &text) { delivered.append(text); }, 33ms, clock);
    delivered.clear();
    second.append(QStringLiteral("1"));
    second.append(QStringLiteral("2"));
    second.append(QStringLiteral("3"));
    second.finish();
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("1"), QStringLiteral("23")}));
    second.append(QStringLiteral("late"));
    second.finish();
    clock->advance(100ms);
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("1"), QStringLiteral("23")}));
    EXPECT_EQ(clock->pending(), 0);
}

TEST_F(StreamBatcherTest, CancelDropsPendingTextForGood)
{
    batcher.append(QStringLiteral("shown"));
    batcher.append(QStringLiteral("dropped"));
    batcher.cancel();
    clock->advance(100ms);
    batcher.append(QStringLiteral("after"));
    batcher.finish();
    EXPECT_EQ(delivered, QStringList{QStringLiteral("shown")});
}

TEST_F(StreamBatcherTest, AtMostOneDeliveryPerIntervalDuringALongBurst)
{
    for (int i = 0; i < 100; ++i) {
        batcher.append(QStringLiteral("t"));
        clock->advance(5ms);
    }
    batcher.finish();
    // 500 ms of steady text: one leading delivery plus one per 33 ms tick, plus the tail.
    EXPECT_LE(delivered.size(), 1 + 500 / 33 + 1);
    EXPECT_EQ(delivered.join(QString()), QString(100, QLatin1Char('t')));
    for (const QString &piece : delivered)
        EXPECT_FALSE(piece.isEmpty());
}

TEST_F(StreamBatcherTest, DroppedBatcherIgnoresItsTick)
{
    auto *owned = new StreamBatcher([this](const QString &text) { delivered.append(text); }, 33ms, clock);
    owned->append(QStringLiteral("a"));
    owned->append(QStringLiteral("b"));
    delete owned;
    clock->advance(100ms);
    EXPECT_EQ(delivered, QStringList{QStringLiteral("a")});
}

} // namespace
