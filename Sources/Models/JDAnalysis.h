#pragma once

#include "CompensationIntel.h"
#include "InterviewQuestion.h"
#include "STARPrompt.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

// The structured analysis of a job description, exchanged with the language
// model and stored with a saved session as JSON with camelCase keys.
struct JDAnalysis
{
    QList<QString> strategicChallenges;
    QList<STARPrompt> starPrompts;
    QList<QString> regulatoryFrameworks;
    QString executiveTone;
    QString companyIntel;
    CompensationIntel compensationIntel;
    QList<InterviewQuestion> predictedQuestions;

    bool operator==(const JDAnalysis &) const = default;
};

// JSON: all seven keys are required when decoding and always written.
// Failures throw nlohmann::json::exception.
void to_json(nlohmann::json &j, const JDAnalysis &analysis);
void from_json(const nlohmann::json &j, JDAnalysis &analysis);
