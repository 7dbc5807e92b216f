#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One answer given in interview mode (table interview_logs).
struct InterviewLog
{
    QString id;
    // The job-description session that was active, if any.
    std::optional<QString> sessionId;
    // The typed question, or the advice mode's wire value when none was typed.
    QString userQuery;
    QString advisoryResponse;
    // The depth level's integer value (0, 1 or 2).
    int depthLevel = 0;
    QDateTime createdAt;

    bool operator==(const InterviewLog &) const = default;
};
