#include "ReferenceDate.h"

#include <QTimeZone>

#include <cmath>

namespace {
// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 ReferenceEpochMsecs = 978307200000LL;
}

double ReferenceDate::secondsSinceReferenceDate(const QDateTime &moment)
{
    return double(moment.toMSecsSinceEpoch() - ReferenceEpochMsecs) / 1000.0;
}

QDateTime ReferenceDate::fromSecondsSinceReferenceDate(double seconds)
{
    const auto msecs = qint64(std::llround(seconds * 1000.0)) + ReferenceEpochMsecs;
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

QDateTime ReferenceDate::referenceDate()
{
    return QDateTime::fromMSecsSinceEpoch(ReferenceEpochMsecs, QTimeZone::utc());
}
