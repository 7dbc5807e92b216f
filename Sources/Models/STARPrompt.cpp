#include "STARPrompt.h"

#include "JsonDecoding.h"
#include "QStringJson.h"

STARPrompt::STARPrompt()
    : id(QUuid::createUuid())
{
}

STARPrompt::STARPrompt(QString situation, QString question)
    : id(QUuid::createUuid())
    , situation(std::move(situation))
    , question(std::move(question))
{
}

void to_json(nlohmann::json &j, const STARPrompt &prompt)
{
    j = nlohmann::json{{"situation", prompt.situation}, {"question", prompt.question}};
}

void from_json(const nlohmann::json &j, STARPrompt &prompt)
{
    prompt = STARPrompt(JsonDecoding::requiredString(j, "situation"), JsonDecoding::requiredString(j, "question"));
}
