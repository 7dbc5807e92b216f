#include "ReferenceDate.h"

#include "TimeConversion.h"

#include <QTimeZone>

namespace {
// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 ReferenceEpochMsecs = 978307200000LL;
}

double ReferenceDate::secondsSinceReferenceDate(const QDateTime &moment)
{
    return double(moment.toMSecsSinceEpoch() - ReferenceEpochMsecs) / 1000.0;
}

std::optional<QDateTime> ReferenceDate::fromSecondsSinceReferenceDate(double seconds)
{
    return TimeConversion::secondsAfter(referenceDate(), seconds);
}

QDateTime ReferenceDate::referenceDate()
{
    return QDateTime::fromMSecsSinceEpoch(ReferenceEpochMsecs, QTimeZone::utc());
}
