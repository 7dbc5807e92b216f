#pragma once

#include "JDAnalysis.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A prepared job description, as saved in the history (table jd_sessions).
struct JDSession
{
    QString id;
    QString title;
    QString rawJobDescription;
    std::optional<QString> companyIntel;
    std::optional<QString> compensationIntel;
    // The analysis as UTF-8 JSON text; none when there was no analysis.
    std::optional<QString> analysisJSON;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const JDSession &) const = default;

    // The stored analysis, decoded; none when it is absent or does not decode.
    std::optional<JDAnalysis> analysis() const;
};
