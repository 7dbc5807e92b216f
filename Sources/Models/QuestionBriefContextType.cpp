#include "QuestionBriefContextType.h"

#include "QStringJson.h"

#include <nlohmann/json.hpp>

QString questionBriefContextTypeRawValue(QuestionBriefContextType type)
{
    switch (type) {
    case QuestionBriefContextType::resumeJD:
        return QStringLiteral("resume_jd");
    case QuestionBriefContextType::deckMetrics:
        return QStringLiteral("deck_metrics");
    }
    return {};
}

std::optional<QuestionBriefContextType> questionBriefContextTypeFromRawValue(const QString &raw)
{
    for (auto type : {QuestionBriefContextType::resumeJD, QuestionBriefContextType::deckMetrics}) {
        if (questionBriefContextTypeRawValue(type) == raw)
            return type;
    }
    return std::nullopt;
}

void to_json(nlohmann::json &j, const QuestionBriefContextType &type)
{
    j = questionBriefContextTypeRawValue(type);
}

void from_json(const nlohmann::json &j, QuestionBriefContextType &type)
{
    const auto raw = j.get<QString>();
    const auto parsed = questionBriefContextTypeFromRawValue(raw);
    if (!parsed)
        throw nlohmann::json::type_error::create(302, "unknown question brief context type: " + raw.toStdString(), &j);
    type = *parsed;
}
