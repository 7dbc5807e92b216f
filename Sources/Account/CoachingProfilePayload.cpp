#include "CoachingProfilePayload.h"

#include "JsonFields.h"

using nlohmann::json;

void to_json(json &j, const CoachingProfileAchievement &value)
{
    j = json{{"experienceIndex", value.experienceIndex}, {"text", value.text.toStdString()}};
}

void from_json(const json &j, CoachingProfileAchievement &value)
{
    value.experienceIndex = JsonFields::int32(j, "experienceIndex");
    value.text = JsonFields::string(j, "text");
}

void to_json(json &j, const CoachingProfilePayload &value)
{
    json achievements = json::array();
    for (const auto &achievement : value.achievements)
        achievements.push_back(achievement);
    j = json{{"summary", value.summary.toStdString()},
             {"skills", JsonFields::toArray(value.skills)},
             {"targetRoles", JsonFields::toArray(value.targetRoles)},
             {"achievements", achievements}};
}

void from_json(const json &j, CoachingProfilePayload &value)
{
    value.summary = JsonFields::string(j, "summary");
    value.skills = JsonFields::stringArray(j, "skills");
    value.targetRoles = JsonFields::stringArray(j, "targetRoles");
    const json &achievements = JsonFields::required(j, "achievements");
    if (!achievements.is_array())
        throw json::type_error::create(302, "'achievements' is not an array", &achievements);
    value.achievements.clear();
    for (const json &item : achievements)
        value.achievements.append(item.get<CoachingProfileAchievement>());
}
