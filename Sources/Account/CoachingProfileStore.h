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
//
// The advice path asks for the profile before every request, and must not
// wait for the keyring: the two items are read once when the store is built
// (in the background) and kept in memory beside the keyring, which every
// store and clear then updates. Until that first read has answered there is
// no profile.
class CoachingProfileStore
{
public:
    static QString envelopeKey();    // "kelvrin_coaching_profile_envelope"
    static QString principalIdKey(); // "kelvrin_coaching_profile_principal_id"

    CoachingProfileStore(std::shared_ptr<SecretStore> store, QString signingSecret);
    ~CoachingProfileStore();

    // The verified, unexpired profile of this account, or none. Never writes,
    // never waits.
    std::optional<CoachingProfilePayload> current(const QString &principalId, const QDateTime &now) const;
    // Verifies and stores the envelope. False when it did not verify (the
    // cache is emptied then) or when a secret write was refused.
    QCoro::Task<bool> store(CoachingProfileEnvelope envelope, QString principalId, QDateTime now);
    // Forgets the profile at once; the items go from the keyring in the
    // background, in order with every other call.
    void clear();

private:
    struct Items
    {
        std::optional<QString> principalId;
        std::optional<QString> envelope;
    };

    QCoro::Task<void> load();
    QCoro::Task<void> removeItems();

    std::shared_ptr<SecretStore> m_store;
    QString m_signingSecret;
    Items m_items;
    // Bumped by every store and clear: a read that answers after one of them is stale.
    quint64 m_changes = 0;
    // Tells the calls still waiting on the keyring whether the store is still there.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The process-wide cache, set once when the account layer is built.
class CoachingProfile
{
public:
    CoachingProfile() = delete;

    static std::shared_ptr<CoachingProfileStore> store();
    static void setStore(std::shared_ptr<CoachingProfileStore> store);
};
