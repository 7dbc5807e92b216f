#include "FakeBackendService.h"

#include "FakeProfileSigner.h"

#include <QUuid>

FakeBackendService::FakeBackendService(FakeAuthService *auth)
    : m_auth(auth)
{
}

nlohmann::json FakeBackendService::samplePayload()
{
    return {
        {"summary", "Security leader with ten years in fintech."},
        {"skills", {"Incident response", "Risk management"}},
        {"targetRoles", {"CISO"}},
        {"achievements", {{{"experienceIndex", 0}, {"text", "Cut incident response time by 40%."}}}},
    };
}

bool FakeBackendService::isValidTranscriptionSecret(const QString &value) const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto &secret : m_minted) {
        if (secret.value == value)
            return secret.expiresAt > now;
    }
    return false;
}

bool FakeBackendService::handle(const FakeHttpRequest &request, FakeHttpExchange exchange)
{
    const bool isMint = request.path == QLatin1String("/v1/realtime/session");
    const bool isProfile = request.path == QLatin1String("/v2/coaching-profile");
    if (!isMint && !isProfile)
        return false;
    if ((isMint && request.method != "POST") || (isProfile && request.method != "GET")) {
        exchange.respondJson(405, {{"error", "method not allowed"}});
        return true;
    }
    const auto user = m_auth ? m_auth->userForAccessToken(QString::fromUtf8(request.bearerToken())) : std::nullopt;
    if (!user) {
        exchange.respondJson(401, {{"error", "invalid or expired token"}});
        return true;
    }
    if (isMint)
        mint(*user, request, exchange);
    else
        profile(*user, exchange);
    return true;
}

void FakeBackendService::mint(const FakeAuthService::User &user, const FakeHttpRequest &request,
                              FakeHttpExchange &exchange)
{
    const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("coaching_session_id")
        || !body["coaching_session_id"].is_string()) {
        exchange.respondJson(400, {{"error", "coaching_session_id is required"}});
        return;
    }
    MintedSecret secret;
    secret.value = QStringLiteral("ek_") + QUuid::createUuid().toString(QUuid::Id128);
    secret.userId = user.id;
    secret.coachingSessionId = QString::fromStdString(body["coaching_session_id"].get<std::string>());
    secret.expiresAt = QDateTime::currentDateTimeUtc().addSecs(m_secretLifetime);
    m_minted.append(secret);
    exchange.respondJson(200, {
        {"id", "sess_" + QUuid::createUuid().toString(QUuid::Id128).toStdString()},
        {"object", "realtime.transcription_session"},
        {"client_secret", {{"value", secret.value.toStdString()}, {"expires_at", secret.expiresAt.toSecsSinceEpoch()}}},
    });
}

void FakeBackendService::profile(const FakeAuthService::User &user, FakeHttpExchange &exchange)
{
    const Profile profile = m_profiles.value(user.id);
    nlohmann::json reply = {{"consent", {{"personalization", profile.consent}}}, {"coaching_profile", nullptr}};
    if (profile.envelope) {
        nlohmann::json envelope = *profile.envelope;
        if (!envelope.contains("signature"))
            envelope = FakeProfileSigner::signedEnvelope(m_signingSecret, user.id, envelope);
        reply["coaching_profile"] = envelope;
    }
    exchange.respondJson(200, reply);
}
