#pragma once

#include "CoachingProfileEnvelope.h"

#include <optional>

// The reply of the coaching-profile endpoint.
struct CoachingProfileFetchResult
{
    struct Consent
    {
        // Whether the user allowed the profile to personalise coaching.
        bool personalization = false;
        bool operator==(const Consent &) const = default;
    };

    Consent consent;
    std::optional<CoachingProfileEnvelope> coachingProfile;

    bool operator==(const CoachingProfileFetchResult &) const = default;
};

void from_json(const nlohmann::json &json, CoachingProfileFetchResult &value);
