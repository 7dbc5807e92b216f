#pragma once

#include <QDateTime>
#include <QString>

// One line of the meeting-history list; read from meeting_records, never written.
struct MeetingRecordSummary
{
    QString id;
    QString title;
    QDateTime createdAt;

    bool operator==(const MeetingRecordSummary &) const = default;
};
