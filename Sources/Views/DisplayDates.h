#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <chrono>

// The dates the history screens show: a calendar date alone in the locale's
// long form, and how long ago a moment was ("5 minutes ago"), with the time
// until that text next changes so a shown text can be kept current.
class DisplayDates
{
public:
    DisplayDates() = delete;

    // E.g. "December 12, 2026" in en_US, the date as it falls in `zone`.
    static QString longDate(const QDateTime &moment, const QLocale &locale = QLocale(),
                            const QTimeZone &zone = QTimeZone::systemTimeZone());

    // "just now" within a second; "1 minute ago", "3 hours ago", "2 days ago",
    // "5 months ago", "1 year ago"; a moment after `now` (a clock set back)
    // reads "in 2 minutes". The largest unit that fits, counted down.
    static QString relative(const QDateTime &moment, const QDateTime &now);

    // How long until relative(moment, now) changes (at most a minute, so a
    // jump of the system clock is caught soon).
    static std::chrono::milliseconds untilRelativeChanges(const QDateTime &moment, const QDateTime &now);
};
