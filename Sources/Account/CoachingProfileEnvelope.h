#pragma once

#include "CoachingProfilePayload.h"

#include <QString>

#include <cstdint>

// The signed coaching profile as the backend hands it out.
struct CoachingProfileEnvelope
{
    int version = 0;
    CoachingProfilePayload payload;
    // Signing time, milliseconds since 1970-01-01 UTC.
    std::int64_t signedAtMillis = 0;
    // Seconds after the signing time during which the profile stays valid.
    int ttlSeconds = 0;
    // HMAC-SHA-256 of the canonical text, base64url.
    QString signature;

    bool operator==(const CoachingProfileEnvelope &) const = default;
};

void to_json(nlohmann::json &json, const CoachingProfileEnvelope &value);
void from_json(const nlohmann::json &json, CoachingProfileEnvelope &value);
