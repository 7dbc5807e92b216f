#include "CoachingProfileSigningKey.h"

QString CoachingProfileSigningKey::current()
{
    return qEnvironmentVariable("COACHING_PROFILE_SIGNING_SECRET");
}
