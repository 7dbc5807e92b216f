#include "QuestionBrief.h"

#include "InterviewQuestion.h"
#include "JsonDecoding.h"
#include "QStringJson.h"
#include "ReferenceDate.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

QDateTime requiredDate(const json &object, const char *key)
{
    const json &value = object.at(key);
    const auto moment = ReferenceDate::fromSecondsSinceReferenceDate(JsonDecoding::number(value));
    if (!moment)
        throw json::type_error::create(302, std::string("'") + key + "' is out of range", &value);
    return *moment;
}

} // namespace

json QuestionBrief::sourceRefsToJson(const QMap<QString, QString> &refs)
{
    json object = json::object();
    for (auto it = refs.cbegin(); it != refs.cend(); ++it)
        object[it.key().toStdString()] = it.value();
    return object;
}

QMap<QString, QString> QuestionBrief::sourceRefsFromJson(const json &j)
{
    if (!j.is_object())
        throw json::type_error::create(302, std::string("type must be object, but is ") + j.type_name(), &j);
    QMap<QString, QString> refs;
    for (auto it = j.begin(); it != j.end(); ++it)
        refs.insert(QString::fromStdString(it.key()), it.value().get<QString>());
    return refs;
}

QList<InterviewQuestion> QuestionBrief::predictedQuestions() const
{
    QList<InterviewQuestion> questions;
    questions.reserve(payload.likelyQuestions.size());
    for (const QuestionBriefLikelyQuestion &likely : payload.likelyQuestions) {
        const QString category = likely.category.value_or(QStringLiteral("General"));
        // The id follows from the brief id, the category and the question.
        questions.append(InterviewQuestion(category, likely.question, likely.whatTheyWant, likely.approach, briefId,
                                           expiresAt));
    }
    return questions;
}

void to_json(json &j, const QuestionBrief &brief)
{
    j = json{{"briefId", brief.briefId},
             {"userId", brief.userId},
             {"schemaVersion", brief.schemaVersion},
             {"contextType", brief.contextType},
             {"payload", brief.payload},
             {"sourceRefs", QuestionBrief::sourceRefsToJson(brief.sourceRefs)},
             {"createdAt", ReferenceDate::secondsSinceReferenceDate(brief.createdAt)},
             {"expiresAt", ReferenceDate::secondsSinceReferenceDate(brief.expiresAt)}};
    if (brief.seatId)
        j["seatId"] = *brief.seatId;
}

void from_json(const json &j, QuestionBrief &brief)
{
    brief.briefId = JsonDecoding::requiredString(j, "briefId");
    brief.userId = JsonDecoding::requiredString(j, "userId");
    brief.seatId = JsonDecoding::optionalString(j, "seatId");
    brief.schemaVersion = JsonDecoding::integer(j.at("schemaVersion"));
    brief.contextType = j.at("contextType").get<QuestionBriefContextType>();
    brief.payload = j.at("payload").get<QuestionBriefPayload>();
    brief.sourceRefs = QuestionBrief::sourceRefsFromJson(j.at("sourceRefs"));
    brief.createdAt = requiredDate(j, "createdAt");
    brief.expiresAt = requiredDate(j, "expiresAt");
}
