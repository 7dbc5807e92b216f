#include "ReferenceDate.h"
#include "TimeConversion.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

QDateTime utc(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

struct Case
{
    const char *name;
    double unixSeconds;
    std::optional<qint64> expectedMsecs; // none: refused
};

} // namespace

TEST(TimeConversionTest, AcceptsTheYearsOneToNineThousandNineHundredNinetyNineAndNothingElse)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"epoch", 0, 0},
        {"fraction rounds to the millisecond", 1.0006, 1001},
        {"negative fraction", -1.0004, -1000},
        {"first moment of year 1", -62135596800.0, -62135596800000LL},
        {"a millisecond before it", -62135596800.001, std::nullopt},
        {"last millisecond of 9999", 253402300799.999, 253402300799999LL},
        {"the year 10000", 253402300800.0, std::nullopt},
        {"past 64-bit milliseconds", 9.3e15, std::nullopt},
        {"largest double", std::numeric_limits<double>::max(), std::nullopt},
        {"lowest double", std::numeric_limits<double>::lowest(), std::nullopt},
        {"infinity", inf, std::nullopt},
        {"minus infinity", -inf, std::nullopt},
        {"not a number", std::nan(""), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto moment = TimeConversion::fromUnixSeconds(c.unixSeconds);
        ASSERT_EQ(moment.has_value(), c.expectedMsecs.has_value());
        if (moment) {
            EXPECT_EQ(*moment, utc(*c.expectedMsecs));
            EXPECT_EQ(moment->offsetFromUtc(), 0);
        }
    }
}

TEST(TimeConversionTest, OffsetsFromAnOriginStayInsideTheSameRange)
{
    const QDateTime origin = ReferenceDate::referenceDate();
    EXPECT_EQ(TimeConversion::secondsAfter(origin, -1.5), origin.addMSecs(-1500));
    EXPECT_EQ(TimeConversion::secondsAfter(origin, 0), origin);
    const double toLatest = double(TimeConversion::latest().toMSecsSinceEpoch() - origin.toMSecsSinceEpoch()) / 1000.0;
    EXPECT_EQ(TimeConversion::secondsAfter(origin, toLatest), TimeConversion::latest());
    EXPECT_FALSE(TimeConversion::secondsAfter(origin, toLatest + 0.001));
    EXPECT_FALSE(TimeConversion::secondsAfter(QDateTime(), 1));
    // The stored dates count from 2001 through the same helper.
    EXPECT_EQ(ReferenceDate::fromSecondsSinceReferenceDate(1.25), origin.addMSecs(1250));
    EXPECT_FALSE(ReferenceDate::fromSecondsSinceReferenceDate(9.3e15));
}
