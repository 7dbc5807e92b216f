#pragma once

#include <QDateTime>

#include <optional>

// Counts of seconds from outside (a server's JSON, a stored session or brief)
// turned into moments. Such a number may be anything a double holds; turned
// into milliseconds blindly, a value that is not finite or too large
// overflows (undefined behaviour) or wraps round into a far-past date. Every
// such conversion goes through here and refuses a result outside the years 1
// to 9999 (the dates the store can write as text); callers treat a refused
// value as missing or undecodable.
class TimeConversion
{
public:
    TimeConversion() = delete;

    // The moment `seconds` after `origin` (before it when negative), rounded to
    // the millisecond, in UTC; none when `seconds` is not finite, `origin` is
    // not valid or the moment falls outside the years 1 to 9999.
    static std::optional<QDateTime> secondsAfter(const QDateTime &origin, double seconds);
    // `seconds` after 1970-01-01 00:00:00 UTC.
    static std::optional<QDateTime> fromUnixSeconds(double seconds);

    // 0001-01-01 00:00:00.000 and 9999-12-31 23:59:59.999 UTC.
    static QDateTime earliest();
    static QDateTime latest();
};
