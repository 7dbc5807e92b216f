#include "MeetingRecord.h"

#include <QRegularExpression>

namespace {

// Qt offers short and long date formats only; the medium one (abbreviated
// month, no weekday) is the locale's long format without the weekday and
// with the month name abbreviated.
QString mediumDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("\\s*dddd[,.]?\\s*"));
    format.replace(weekday, QStringLiteral(" "));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

} // namespace

QString MeetingRecord::defaultTitle(const QDateTime &date, const QLocale &locale, const QTimeZone &zone)
{
    const QDateTime local = date.toTimeZone(zone);
    return QStringLiteral("Call \u2014 ") + locale.toString(local.date(), mediumDateFormat(locale))
           + QStringLiteral(", ") + locale.toString(local.time(), QLocale::ShortFormat);
}
