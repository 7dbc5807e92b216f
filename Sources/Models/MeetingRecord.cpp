#include "MeetingRecord.h"

#include "DateStyles.h"

QString MeetingRecord::defaultTitle(const QDateTime &date, const QLocale &locale, const QTimeZone &zone)
{
    const QDateTime local = date.toTimeZone(zone);
    return QStringLiteral("Call \u2014 ") + DateStyles::mediumDate(local.date(), locale) + QStringLiteral(", ")
           + DateStyles::shortTime(local.time(), locale);
}
