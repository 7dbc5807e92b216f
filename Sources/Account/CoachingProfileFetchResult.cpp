#include "CoachingProfileFetchResult.h"

#include "JsonFields.h"

using nlohmann::json;

void from_json(const json &j, CoachingProfileFetchResult &value)
{
    value.consent.personalization = JsonFields::boolean(JsonFields::required(j, "consent"), "personalization");
    const auto profile = j.find("coaching_profile");
    if (profile == j.end() || profile->is_null())
        value.coachingProfile.reset();
    else
        value.coachingProfile = profile->get<CoachingProfileEnvelope>();
}
