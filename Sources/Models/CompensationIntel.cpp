#include "CompensationIntel.h"

#include "JsonDecoding.h"
#include "QStringJson.h"

void to_json(nlohmann::json &j, const CompensationIntel &intel)
{
    j = nlohmann::json::object();
    if (intel.salaryRange)
        j["salaryRange"] = *intel.salaryRange;
    j["equityMentioned"] = intel.equityMentioned;
    if (intel.bonusStructure)
        j["bonusStructure"] = *intel.bonusStructure;
    j["negotiationContext"] = intel.negotiationContext;
}

void from_json(const nlohmann::json &j, CompensationIntel &intel)
{
    CompensationIntel decoded;
    decoded.salaryRange = JsonDecoding::optionalString(j, "salaryRange");
    decoded.equityMentioned = JsonDecoding::boolean(j.at("equityMentioned"));
    decoded.bonusStructure = JsonDecoding::optionalString(j, "bonusStructure");
    decoded.negotiationContext = JsonDecoding::requiredString(j, "negotiationContext");
    intel = std::move(decoded);
}
