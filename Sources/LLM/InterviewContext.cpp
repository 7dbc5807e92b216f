#include "InterviewContext.h"

#include "CoachingPreset.h"
#include "CoachingProfileStore.h"

#include <QDateTime>

QStringList InterviewContext::contextRefs(const CoachingPreset &preset, const CoachingProfileStore &profileStore,
                                          const std::optional<QString> &principalId)
{
    if (preset.id != CoachingPreset::interview().id || !principalId || principalId->isEmpty())
        return {};
    if (!profileStore.current(*principalId, QDateTime::currentDateTimeUtc()))
        return {};
    return {QStringLiteral("coaching_profile")};
}
