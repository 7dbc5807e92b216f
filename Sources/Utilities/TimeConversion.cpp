#include "TimeConversion.h"

#include <QTimeZone>

#include <cmath>

namespace {

// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59.999Z in milliseconds since the Unix epoch.
constexpr qint64 EarliestMsecs = -62135596800000LL;
constexpr qint64 LatestMsecs = 253402300799999LL;

} // namespace

std::optional<QDateTime> TimeConversion::secondsAfter(const QDateTime &origin, double seconds)
{
    if (!origin.isValid() || !std::isfinite(seconds))
        return std::nullopt;
    const qint64 originMsecs = origin.toMSecsSinceEpoch();
    if (originMsecs < EarliestMsecs || originMsecs > LatestMsecs)
        return std::nullopt;
    // Compared as doubles before any conversion to an integer: every bound is
    // far inside the range in which doubles hold whole numbers exactly.
    const double offset = std::round(seconds * 1000.0);
    if (!std::isfinite(offset) || offset < double(EarliestMsecs - originMsecs)
        || offset > double(LatestMsecs - originMsecs)) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(originMsecs + qint64(offset), QTimeZone::utc());
}

std::optional<QDateTime> TimeConversion::fromUnixSeconds(double seconds)
{
    return secondsAfter(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()), seconds);
}

QDateTime TimeConversion::earliest()
{
    return QDateTime::fromMSecsSinceEpoch(EarliestMsecs, QTimeZone::utc());
}

QDateTime TimeConversion::latest()
{
    return QDateTime::fromMSecsSinceEpoch(LatestMsecs, QTimeZone::utc());
}
