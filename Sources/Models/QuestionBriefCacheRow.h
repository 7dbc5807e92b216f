#pragma once

#include "QuestionBrief.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A row of the brief cache (table question_brief_cache): the brief with its
// body and source references as JSON text.
struct QuestionBriefCacheRow
{
    QString briefId;
    QString userId;
    std::optional<QString> seatId;
    int schemaVersion = 0;
    // A raw value of QuestionBriefContextType.
    QString contextType;
    // The QuestionBriefPayload as JSON with snake_case keys.
    QString payloadJSON;
    // The source references as a JSON object of strings.
    QString sourceRefsJSON;
    QDateTime createdAt;
    QDateTime expiresAt;
    // When the row was cached; not part of the brief.
    QDateTime cachedAt;

    bool operator==(const QuestionBriefCacheRow &) const = default;

    // The row as a brief. The context type is checked first: an unknown one
    // throws QuestionBriefStoreError::corruptRow; a body or references that do
    // not decode throw nlohmann::json::exception.
    QuestionBrief asQuestionBrief() const;
};
