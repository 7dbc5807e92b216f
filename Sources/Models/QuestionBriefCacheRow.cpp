#include "QuestionBriefCacheRow.h"

#include "QStringJson.h"
#include "QuestionBriefStoreError.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

QuestionBrief QuestionBriefCacheRow::asQuestionBrief() const
{
    const auto type = questionBriefContextTypeFromRawValue(contextType);
    if (!type)
        throw QuestionBriefStoreError::corruptRow(briefId);

    QuestionBrief brief;
    brief.payload = json::parse(payloadJSON.toStdString()).get<QuestionBriefPayload>();
    brief.sourceRefs = QuestionBrief::sourceRefsFromJson(json::parse(sourceRefsJSON.toStdString()));
    brief.briefId = briefId;
    brief.userId = userId;
    brief.seatId = seatId;
    brief.schemaVersion = schemaVersion;
    brief.contextType = *type;
    brief.createdAt = createdAt;
    brief.expiresAt = expiresAt;
    return brief;
}
