#pragma once

#include "FakeAuthService.h"
#include "FakeServiceModule.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <optional>

// Plays the maker's backend: minting transcription credentials and serving
// signed coaching profiles. It accepts the access tokens of the stand-in
// hosted-auth service and answers 401 once they expire.
class FakeBackendService : public FakeServiceModule
{
    Q_OBJECT

public:
    struct MintedSecret
    {
        QString value;
        QString userId;
        QString coachingSessionId;
        QDateTime expiresAt;
    };

    explicit FakeBackendService(FakeAuthService *auth);

    // The HMAC key the profiles are signed with.
    void setSigningSecret(const QByteArray &secret) { m_signingSecret = secret; }
    // Lifetime of minted transcription credentials (60 s by default).
    void setSecretLifetime(qint64 seconds) { m_secretLifetime = seconds; }
    // What GET /v2/coaching-profile answers for this user. The payload is signed
    // at request time unless the envelope carries its own "signature".
    struct Profile
    {
        bool consent = true;
        std::optional<nlohmann::json> envelope; // "version", "payload", "signed_at", "ttl_seconds"
    };
    void setProfile(const QString &userId, const Profile &profile) { m_profiles.insert(userId, profile); }
    static nlohmann::json samplePayload();

    const QList<MintedSecret> &mintedSecrets() const { return m_minted; }
    // Whether a transcription credential was minted here and has not expired.
    bool isValidTranscriptionSecret(const QString &value) const;

    bool handle(const FakeHttpRequest &request, FakeHttpExchange exchange) override;

private:
    void mint(const FakeAuthService::User &user, const FakeHttpRequest &request, FakeHttpExchange &exchange);
    void profile(const FakeAuthService::User &user, FakeHttpExchange &exchange);

    QPointer<FakeAuthService> m_auth;
    QByteArray m_signingSecret;
    qint64 m_secretLifetime = 60;
    QHash<QString, Profile> m_profiles;
    QList<MintedSecret> m_minted;
};
