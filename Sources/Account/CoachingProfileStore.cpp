#include "CoachingProfileStore.h"

#include "CoachingProfileVerification.h"

#include <nlohmann/json.hpp>

QString CoachingProfileStore::envelopeKey()
{
    return QStringLiteral("kelvrin_coaching_profile_envelope");
}

QString CoachingProfileStore::principalIdKey()
{
    return QStringLiteral("kelvrin_coaching_profile_principal_id");
}

CoachingProfileStore::CoachingProfileStore(std::shared_ptr<SecretStore> store, QString signingSecret)
    : m_store(std::move(store))
    , m_signingSecret(std::move(signingSecret))
{
}

std::optional<CoachingProfilePayload> CoachingProfileStore::current(const QString &principalId,
                                                                    const QDateTime &now) const
{
    const auto storedId = m_store->get(principalIdKey());
    if (!storedId || *storedId != principalId)
        return std::nullopt;
    const auto text = m_store->get(envelopeKey());
    if (!text)
        return std::nullopt;
    const auto json = nlohmann::json::parse(text->toStdString(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    CoachingProfileEnvelope envelope;
    try {
        envelope = json.get<CoachingProfileEnvelope>();
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
    if (!CoachingProfileVerification::verify(envelope, principalId, m_signingSecret, now))
        return std::nullopt;
    return envelope.payload;
}

bool CoachingProfileStore::store(const CoachingProfileEnvelope &envelope, const QString &principalId,
                                 const QDateTime &now)
{
    if (!CoachingProfileVerification::verify(envelope, principalId, m_signingSecret, now)) {
        clear();
        return false;
    }
    std::string text;
    try {
        text = nlohmann::json(envelope).dump();
    } catch (const nlohmann::json::exception &) {
        return false;
    }
    if (!m_store->set(envelopeKey(), QString::fromStdString(text)))
        return false;
    if (!m_store->set(principalIdKey(), principalId)) {
        // Never leave a new envelope beside an older account's id.
        clear();
        return false;
    }
    return true;
}

void CoachingProfileStore::clear()
{
    m_store->remove(envelopeKey());
    m_store->remove(principalIdKey());
}

namespace {
std::shared_ptr<CoachingProfileStore> &processStore()
{
    static std::shared_ptr<CoachingProfileStore> store;
    return store;
}
} // namespace

std::shared_ptr<CoachingProfileStore> CoachingProfile::store()
{
    return processStore();
}

void CoachingProfile::setStore(std::shared_ptr<CoachingProfileStore> store)
{
    processStore() = std::move(store);
}
