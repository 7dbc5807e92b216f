#pragma once

#include "CoachingProfileEnvelope.h"
#include "SecretStore.h"

#include <QDateTime>

#include <memory>
#include <optional>

// The last coaching profile that verified for the signed-in account, kept as
// two secrets (the envelope, then the account id it was stored for). Every
// read verifies again, so an expired profile stops applying by itself. Main
// thread only.
class CoachingProfileStore
{
public:
    static QString envelopeKey();    // "kelvrin_coaching_profile_envelope"
    static QString principalIdKey(); // "kelvrin_coaching_profile_principal_id"

    CoachingProfileStore(std::shared_ptr<SecretStore> store, QString signingSecret);

    // The verified, unexpired profile of this account, or none. Never writes.
    std::optional<CoachingProfilePayload> current(const QString &principalId, const QDateTime &now) const;
    // Verifies and stores the envelope. False when it did not verify (the
    // cache is emptied then) or when a secret write was refused.
    bool store(const CoachingProfileEnvelope &envelope, const QString &principalId, const QDateTime &now);
    void clear();

private:
    std::shared_ptr<SecretStore> m_store;
    QString m_signingSecret;
};

// The process-wide cache, set once when the account layer is built.
class CoachingProfile
{
public:
    CoachingProfile() = delete;

    static std::shared_ptr<CoachingProfileStore> store();
    static void setStore(std::shared_ptr<CoachingProfileStore> store);
};
