#include "DisplayDates.h"

#include "DateStyles.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

struct Unit
{
    std::int64_t millis;
    const char *singular;
    const char *plural;
};

constexpr std::int64_t Second = 1000;
constexpr std::int64_t Minute = 60 * Second;
constexpr std::int64_t Hour = 60 * Minute;
constexpr std::int64_t Day = 24 * Hour;

// Months and years are counted as 30 and 365 days: the text is a rough age, not a calendar sum.
constexpr std::array<Unit, 6> Units{{
    {Second, "second", "seconds"},
    {Minute, "minute", "minutes"},
    {Hour, "hour", "hours"},
    {Day, "day", "days"},
    {30 * Day, "month", "months"},
    {365 * Day, "year", "years"},
}};

const Unit &unitFor(std::int64_t magnitude)
{
    const Unit *chosen = &Units.front();
    for (const Unit &unit : Units) {
        if (magnitude >= unit.millis)
            chosen = &unit;
    }
    // Twelve 30-day months are not yet a year.
    if (chosen->millis == 30 * Day && magnitude >= 365 * Day)
        chosen = &Units.back();
    return *chosen;
}

} // namespace

QString DisplayDates::longDate(const QDateTime &moment, const QLocale &locale, const QTimeZone &zone)
{
    if (!moment.isValid())
        return QString();
    return DateStyles::longDate(moment.toTimeZone(zone).date(), locale);
}

QString DisplayDates::relative(const QDateTime &moment, const QDateTime &now)
{
    if (!moment.isValid() || !now.isValid())
        return QString();
    const std::int64_t elapsed = moment.msecsTo(now);
    const std::int64_t magnitude = elapsed < 0 ? -elapsed : elapsed;
    if (magnitude < Second)
        return QStringLiteral("just now");
    const Unit &unit = unitFor(magnitude);
    const std::int64_t count = magnitude / unit.millis;
    const QString amount = QString::number(count) + QLatin1Char(' ')
        + QLatin1String(count == 1 ? unit.singular : unit.plural);
    return elapsed < 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

std::chrono::milliseconds DisplayDates::untilRelativeChanges(const QDateTime &moment, const QDateTime &now)
{
    constexpr std::int64_t Cap = Minute;
    if (!moment.isValid() || !now.isValid())
        return std::chrono::milliseconds(Cap);
    const std::int64_t elapsed = moment.msecsTo(now);
    std::int64_t delay = 0;
    if (elapsed >= 0) {
        // Growing age: the count steps up at the next whole unit.
        const std::int64_t step = elapsed < Second ? Second : unitFor(elapsed).millis;
        delay = (elapsed / step + 1) * step - elapsed;
    } else {
        // A moment ahead: the count steps down once the remainder is used up.
        const std::int64_t ahead = -elapsed;
        const std::int64_t step = ahead < Second ? Second : unitFor(ahead).millis;
        delay = ahead % step + 1;
    }
    return std::chrono::milliseconds(std::clamp<std::int64_t>(delay, 1, Cap));
}
