#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

// The minutes and transcript of one meeting (table meeting_records).
struct MeetingRecord
{
    QString id;
    QString title;
    QString minutes;
    QString transcript;
    QDateTime createdAt;

    bool operator==(const MeetingRecord &) const = default;

    // "Call — " and the date with a medium date and a short time, in the
    // user's locale and time zone.
    static QString defaultTitle(const QDateTime &date, const QLocale &locale = QLocale(),
                                const QTimeZone &zone = QTimeZone::systemTimeZone());
};
