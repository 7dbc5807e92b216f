#include "AudioArrivalNotifier.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t period = 2400;

struct Block
{
    AudioChannel channel;
    std::int64_t frames;
};

struct ArrivalCase
{
    const char *name;
    std::vector<Block> blocks;
    // After each block, the channels announced ("M" microphone, "S" system).
    std::vector<std::string> announced;
};

void PrintTo(const ArrivalCase &c, std::ostream *os)
{
    *os << c.name;
}

constexpr AudioChannel mic = AudioChannel::Microphone;
constexpr AudioChannel sys = AudioChannel::System;

class ArrivalTable : public testing::TestWithParam<ArrivalCase>
{
};

// Runs the blocks through a notifier, letting the event loop deliver after
// each one, and returns what each block led to.
std::vector<std::string> announcements(AudioArrivalNotifier &notifier, const std::vector<Block> &blocks)
{
    std::string current;
    QObject::connect(&notifier, &AudioArrivalNotifier::arrived, &notifier,
                     [&current](AudioChannel channel) { current += channel == mic ? "M" : "S"; });
    std::vector<std::string> seen;
    for (const Block &block : blocks) {
        if (block.frames < 0)
            notifier.notify(block.channel);
        else
            notifier.notify(block.channel, block.frames);
        // The wake-up is written before notify() returns: one pass of the loop sees it.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        seen.push_back(current);
        current.clear();
    }
    return seen;
}

} // namespace

TEST_P(ArrivalTable, OneWakeUpCarriesAPeriodOfEachChannel)
{
    AudioArrivalNotifier notifier(period, nullptr);
    EXPECT_EQ(announcements(notifier, GetParam().blocks), GetParam().announced);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrivalTable,
    testing::Values(
        ArrivalCase{"PartOfAPeriodWaits", {{mic, 1200}, {sys, 1200}}, {"", ""}},
        ArrivalCase{"APeriodWaitsForTheOtherChannels", {{mic, period}, {sys, period}, {mic, period}, {sys, period}},
                    {"", "MS", "", "MS"}},
        ArrivalCase{"SmallBlocksAddUpToAPeriod",
                    {{mic, 800}, {sys, 1200}, {mic, 800}, {sys, 1200}, {mic, 800}},
                    {"", "", "", "", "MS"}},
        ArrivalCase{"AQuietChannelDelaysTheOtherByOnePeriod", {{mic, period}, {mic, period}, {mic, period}},
                    {"", "M", ""}},
        ArrivalCase{"ABlockOfTwoPeriodsGoesAtOnce", {{sys, 2 * period}}, {"S"}},
        // The other channel's part of a period rides along: its samples are buffered.
        ArrivalCase{"APartRidesAlongWithAWakeUp", {{sys, 1000}, {mic, period}, {mic, period}}, {"", "", "MS"}},
        ArrivalCase{"AnEmptyBlockIsNoNews", {{mic, 0}, {sys, period}, {sys, period}}, {"", "", "S"}}),
    [](const testing::TestParamInfo<ArrivalCase> &info) { return std::string(info.param.name); });

TEST(AudioArrivalNotifier, WithoutAPeriodEveryBlockIsOne)
{
    AudioArrivalNotifier notifier;
    EXPECT_EQ(announcements(notifier, {{mic, -1}, {sys, -1}, {sys, -1}, {sys, -1}}),
              (std::vector<std::string>{"", "MS", "", "S"}));
}
