#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// What a question brief was prepared from. Coded as its raw value.
enum class QuestionBriefContextType {
    resumeJD,
    deckMetrics,
};

// "resume_jd" or "deck_metrics".
QString questionBriefContextTypeRawValue(QuestionBriefContextType type);
// Case-sensitive; none for any other text.
std::optional<QuestionBriefContextType> questionBriefContextTypeFromRawValue(const QString &raw);

void to_json(nlohmann::json &j, const QuestionBriefContextType &type);
// Throws nlohmann::json::type_error for a value that is not a known raw value.
void from_json(const nlohmann::json &j, QuestionBriefContextType &type);
