#include "QuestionBriefPayload.h"

#include "JsonDecoding.h"
#include "QStringJson.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

template<typename T>
QList<T> requiredArray(const json &object, const char *key)
{
    const json &value = object.at(key);
    if (!value.is_array())
        throw json::type_error::create(302, std::string("type must be array, but is ") + value.type_name(), &value);
    QList<T> result;
    result.reserve(qsizetype(value.size()));
    for (const json &item : value)
        result.append(item.get<T>());
    return result;
}

template<typename T>
json array(const QList<T> &values)
{
    json result = json::array();
    for (const T &value : values)
        result.push_back(value);
    return result;
}

} // namespace

void to_json(json &j, const QuestionBriefLikelyQuestion &value)
{
    j = json{{"question", value.question}, {"what_they_want", value.whatTheyWant}, {"approach", value.approach}};
    if (value.followUp)
        j["follow_up"] = *value.followUp;
    if (value.category)
        j["category"] = *value.category;
}

void from_json(const json &j, QuestionBriefLikelyQuestion &value)
{
    value.question = JsonDecoding::requiredString(j, "question");
    value.whatTheyWant = JsonDecoding::requiredString(j, "what_they_want");
    value.approach = JsonDecoding::requiredString(j, "approach");
    value.followUp = JsonDecoding::optionalString(j, "follow_up");
    value.category = JsonDecoding::optionalString(j, "category");
}

void to_json(json &j, const QuestionBriefStarStory &value)
{
    j = json{{"title", value.title},   {"situation", value.situation}, {"task", value.task},
             {"action", value.action}, {"result", value.result},       {"source_evidence", value.sourceEvidence}};
}

void from_json(const json &j, QuestionBriefStarStory &value)
{
    value.title = JsonDecoding::requiredString(j, "title");
    value.situation = JsonDecoding::requiredString(j, "situation");
    value.task = JsonDecoding::requiredString(j, "task");
    value.action = JsonDecoding::requiredString(j, "action");
    value.result = JsonDecoding::requiredString(j, "result");
    value.sourceEvidence = JsonDecoding::requiredString(j, "source_evidence");
}

void to_json(json &j, const QuestionBriefQuestionToAsk &value)
{
    j = json{{"question", value.question}, {"why_it_lands", value.whyItLands}};
}

void from_json(const json &j, QuestionBriefQuestionToAsk &value)
{
    value.question = JsonDecoding::requiredString(j, "question");
    value.whyItLands = JsonDecoding::requiredString(j, "why_it_lands");
}

void to_json(json &j, const QuestionBriefPayload &value)
{
    j = json{{"company_research", value.companyResearch},
             {"likely_questions", array(value.likelyQuestions)},
             {"star_stories", array(value.starStories)},
             {"questions_to_ask", array(value.questionsToAsk)}};
}

void from_json(const json &j, QuestionBriefPayload &value)
{
    value.companyResearch = JsonDecoding::requiredString(j, "company_research");
    value.likelyQuestions = requiredArray<QuestionBriefLikelyQuestion>(j, "likely_questions");
    value.starStories = requiredArray<QuestionBriefStarStory>(j, "star_stories");
    value.questionsToAsk = requiredArray<QuestionBriefQuestionToAsk>(j, "questions_to_ask");
}
