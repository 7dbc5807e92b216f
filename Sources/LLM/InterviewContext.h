#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct CoachingPreset;
class CoachingProfileStore;

// Which references a chat request carries for the backend to resolve.
class InterviewContext
{
public:
    InterviewContext() = delete;

    // ["coaching_profile"] in the interview preset when the signed-in account
    // has a verified, unexpired coaching profile cached; otherwise empty. The
    // profile itself never enters a request.
    static QStringList contextRefs(const CoachingPreset &preset, const CoachingProfileStore &profileStore,
                                   const std::optional<QString> &principalId);
};
