#pragma once

#include "CoachingProfileEnvelope.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Checks a signed coaching profile: HMAC-SHA-256 over the canonical text of
// the account id and the envelope, compared in constant time, then the
// time-to-live.
class CoachingProfileVerification
{
public:
    CoachingProfileVerification() = delete;

    static bool verify(const CoachingProfileEnvelope &envelope, const QString &principalId, const QString &secret,
                       const QDateTime &now);

    // The compact JSON text the backend signs, byte for byte: "user_id",
    // "version", "payload" ("summary", "skills", "targetRoles", "achievements"
    // of "experienceIndex" and "text"), "signed_at", "ttl_seconds".
    static QByteArray canonicalJSON(const QString &principalId, const CoachingProfileEnvelope &envelope);
    // A string literal: quote, backslash, tab, line feed and carriage return
    // escaped by name, other control characters as \u00xx, the rest unchanged.
    static QString jsonEscape(const QString &text);
    // base64url with or without padding (standard base64 too); none when malformed.
    static std::optional<QByteArray> decodeSignature(const QString &signature);
};
