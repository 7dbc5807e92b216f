#pragma once

#include <QString>

// The key that verifies coaching profiles, from COACHING_PROFILE_SIGNING_SECRET;
// empty when the variable is missing or empty (then no profile ever verifies).
class CoachingProfileSigningKey
{
public:
    CoachingProfileSigningKey() = delete;

    static QString current();
};
