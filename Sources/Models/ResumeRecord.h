#pragma once

#include <QDateTime>
#include <QString>

// A stored resume (table resumes).
struct ResumeRecord
{
    QString id;
    QString label;
    QString rawContent;
    QDateTime createdAt;

    bool operator==(const ResumeRecord &) const = default;
};
