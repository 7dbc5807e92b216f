#include "ResearchLink.h"

#include "JsonDecoding.h"
#include "QStringJson.h"

ResearchLink::ResearchLink()
    : id(QUuid::createUuid())
{
}

ResearchLink::ResearchLink(QString platform, QString url, QString description)
    : id(QUuid::createUuid())
    , platform(std::move(platform))
    , url(std::move(url))
    , description(std::move(description))
{
}

void to_json(nlohmann::json &j, const ResearchLink &link)
{
    j = nlohmann::json{{"platform", link.platform}, {"url", link.url}, {"description", link.description}};
}

void from_json(const nlohmann::json &j, ResearchLink &link)
{
    link = ResearchLink(JsonDecoding::requiredString(j, "platform"), JsonDecoding::requiredString(j, "url"),
                        JsonDecoding::requiredString(j, "description"));
}
