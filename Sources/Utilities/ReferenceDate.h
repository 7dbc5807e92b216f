#pragma once

#include <QDateTime>

#include <optional>

// Stored dates that count seconds since 2001-01-01 00:00:00 UTC (the reference
// date of the stored formats), as opposed to Unix time.
class ReferenceDate
{
public:
    ReferenceDate() = delete;

    // Seconds from the reference date to the given moment (negative before it).
    static double secondsSinceReferenceDate(const QDateTime &moment);
    // The moment the given number of seconds after the reference date, in UTC,
    // to the millisecond; none for a value that is not finite or lies outside
    // the dates a moment can hold (TimeConversion).
    static std::optional<QDateTime> fromSecondsSinceReferenceDate(double seconds);
    // 2001-01-01 00:00:00 UTC.
    static QDateTime referenceDate();
};
