#pragma once

#include "CoachingProfileFetchResult.h"
#include "EphemeralSecret.h"

#include <QCoroTask>
#include <QString>

// The maker's backend as the account and transcription code use it. Both calls
// throw KelvrinAPIError only.
class KelvrinAPI
{
public:
    virtual ~KelvrinAPI() = default;

    // Mints the short-lived credential of one realtime transcription connection.
    virtual QCoro::Task<EphemeralSecret> mintRealtimeSession(QString token, QString coachingSessionId) = 0;
    // The account's personalisation consent and its signed coaching profile.
    virtual QCoro::Task<CoachingProfileFetchResult> coachingProfile(QString token) = 0;
};
