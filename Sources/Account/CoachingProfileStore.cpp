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
    load();
}

CoachingProfileStore::~CoachingProfileStore()
{
    *m_alive = false;
}

QCoro::Task<void> CoachingProfileStore::load()
{
    const auto alive = m_alive;
    const auto secrets = m_store;
    const quint64 changes = m_changes;
    // Both reads are queued at once: nothing written meanwhile comes between them.
    auto principalId = secrets->get(principalIdKey());
    auto envelope = secrets->get(envelopeKey());
    Items items;
    items.principalId = co_await principalId;
    items.envelope = co_await envelope;
    if (*alive && m_changes == changes)
        m_items = std::move(items);
}

std::optional<CoachingProfilePayload> CoachingProfileStore::current(const QString &principalId,
                                                                    const QDateTime &now) const
{
    if (!m_items.principalId || *m_items.principalId != principalId)
        return std::nullopt;
    if (!m_items.envelope)
        return std::nullopt;
    const auto json = nlohmann::json::parse(m_items.envelope->toStdString(), nullptr, false);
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

QCoro::Task<bool> CoachingProfileStore::store(CoachingProfileEnvelope envelope, QString principalId, QDateTime now)
{
    if (!CoachingProfileVerification::verify(envelope, principalId, m_signingSecret, now)) {
        clear();
        co_return false;
    }
    std::string text;
    try {
        text = nlohmann::json(envelope).dump();
    } catch (const nlohmann::json::exception &) {
        co_return false;
    }
    const auto alive = m_alive;
    const auto secrets = m_store;
    const quint64 change = ++m_changes;
    Items items{principalId, QString::fromStdString(text)};
    // Envelope first, then the account id, queued together.
    auto envelopeWritten = secrets->set(envelopeKey(), *items.envelope);
    auto principalWritten = secrets->set(principalIdKey(), principalId);
    const bool stored = co_await envelopeWritten;
    const bool principalStored = co_await principalWritten;
    if (!*alive)
        co_return stored && principalStored;
    if (!stored || !principalStored) {
        // Never leave a new envelope beside an older account's id, nor the reverse.
        if (m_changes == change)
            clear();
        co_return false;
    }
    if (m_changes == change)
        m_items = std::move(items);
    co_return true;
}

void CoachingProfileStore::clear()
{
    ++m_changes;
    m_items = {};
    removeItems();
}

QCoro::Task<void> CoachingProfileStore::removeItems()
{
    const auto secrets = m_store;
    auto envelope = secrets->remove(envelopeKey());
    auto principalId = secrets->remove(principalIdKey());
    co_await envelope;
    co_await principalId;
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
