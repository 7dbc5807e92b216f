#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

// The locale's "medium" and "short" date and time styles. Qt has long and
// short formats only, so the medium ones are derived from the long ones:
// medium time is the long time format without the time zone (hours, minutes,
// seconds and the day period where the locale uses one); medium date is the
// locale's long date without the weekday and with the abbreviated month name.
class DateStyles
{
public:
    DateStyles() = delete;

    static QString mediumTimeFormat(const QLocale &locale = QLocale());
    static QString mediumDateFormat(const QLocale &locale = QLocale());
    // The locale's long date without the weekday, e.g. "December 12, 2026".
    static QString longDateFormat(const QLocale &locale = QLocale());
    // The locale's short time: hours and minutes (and the day period where
    // the locale uses one), never seconds or a time zone.
    static QString shortTimeFormat(const QLocale &locale = QLocale());

    // Local wall-clock time, e.g. "3:04:05 PM" (en_US) or "15:04:05" (de_DE).
    static QString mediumTime(const QTime &time, const QLocale &locale = QLocale());
    static QString mediumTime(const QDateTime &moment, const QLocale &locale = QLocale());
    // E.g. "Dec 12, 2026" (en_US), "12. Dez. 2026" (de_DE).
    static QString mediumDate(const QDate &date, const QLocale &locale = QLocale());
    static QString mediumDate(const QDateTime &moment, const QLocale &locale = QLocale());
    static QString longDate(const QDate &date, const QLocale &locale = QLocale());
    static QString longDate(const QDateTime &moment, const QLocale &locale = QLocale());
    // The locale's short time, e.g. "3:04 PM".
    static QString shortTime(const QTime &time, const QLocale &locale = QLocale());
    static QString shortTime(const QDateTime &moment, const QLocale &locale = QLocale());
};
