#include "CoachingProfileEnvelope.h"

#include "JsonFields.h"

#include <limits>

using nlohmann::json;

void to_json(json &j, const CoachingProfileEnvelope &value)
{
    j = json{{"version", value.version},
             {"payload", value.payload},
             {"signed_at", value.signedAtMillis},
             {"ttl_seconds", value.ttlSeconds},
             {"signature", value.signature.toStdString()}};
}

void from_json(const json &j, CoachingProfileEnvelope &value)
{
    value.version = JsonFields::int32(j, "version");
    value.payload = JsonFields::required(j, "payload").get<CoachingProfilePayload>();
    value.signedAtMillis = JsonFields::integer(j, "signed_at", std::numeric_limits<std::int64_t>::min(),
                                               std::numeric_limits<std::int64_t>::max());
    value.ttlSeconds = JsonFields::int32(j, "ttl_seconds");
    value.signature = JsonFields::string(j, "signature");
}
