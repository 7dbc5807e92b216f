#include "JDAnalysis.h"

#include "JsonDecoding.h"
#include "QStringJson.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

void to_json(json &j, const JDAnalysis &analysis)
{
    json prompts = json::array();
    for (const STARPrompt &prompt : analysis.starPrompts)
        prompts.push_back(prompt);
    json questions = json::array();
    for (const InterviewQuestion &question : analysis.predictedQuestions)
        questions.push_back(question);
    j = json{
        {"strategicChallenges", analysis.strategicChallenges},
        {"starPrompts", std::move(prompts)},
        {"regulatoryFrameworks", analysis.regulatoryFrameworks},
        {"executiveTone", analysis.executiveTone},
        {"companyIntel", analysis.companyIntel},
        {"compensationIntel", analysis.compensationIntel},
        {"predictedQuestions", std::move(questions)},
    };
}

void from_json(const json &j, JDAnalysis &analysis)
{
    JDAnalysis decoded;
    decoded.strategicChallenges = JsonDecoding::requiredList<QString>(j, "strategicChallenges");
    decoded.starPrompts = JsonDecoding::requiredList<STARPrompt>(j, "starPrompts");
    decoded.regulatoryFrameworks = JsonDecoding::requiredList<QString>(j, "regulatoryFrameworks");
    decoded.executiveTone = JsonDecoding::requiredString(j, "executiveTone");
    decoded.companyIntel = JsonDecoding::requiredString(j, "companyIntel");
    decoded.compensationIntel = j.at("compensationIntel").get<CompensationIntel>();
    decoded.predictedQuestions = JsonDecoding::requiredList<InterviewQuestion>(j, "predictedQuestions");
    analysis = std::move(decoded);
}
