#pragma once

#include "FakeServiceModule.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// Plays the hosted authentication service (e-mail one-time codes, login
// sessions with rotating refresh tokens) under "/auth/v1/".
class FakeAuthService : public FakeServiceModule
{
    Q_OBJECT

public:
    struct User
    {
        QString id;
        QString email;
    };

    explicit FakeAuthService(QString publishableKey = defaultPublishableKey());

    static QString defaultPublishableKey();

    // Accounts that exist at the service; codes go only to these.
    QString addAccount(const QString &email);

    // The code most recently sent to this address (empty when none).
    QString lastCode(const QString &email) const;
    // Every code sent from now on is this one (for trying the app by hand).
    void setFixedCode(const QString &code) { m_fixedCode = code; }
    // Lifetime of newly issued access tokens, in seconds (3600 by default).
    void setAccessTokenLifetime(qint64 seconds) { m_accessLifetime = seconds; }
    // Whether replies carry "expires_at", "expires_in", both or neither.
    void setExpiryFields(bool expiresAt, bool expiresIn);
    // Makes every code already sent expire.
    void expireCodes();
    // Makes every access token issued so far expire now; the backend then answers 401.
    void expireAccessTokens();
    // Rejects every refresh token issued so far.
    void revokeRefreshTokens();
    // From now on keeps the login sessions (the live tokens) in this file,
    // readable by this user alone, starting with those an earlier run left
    // there: a sign-in lasts across runs of the stand-in. Returns false
    // when the file cannot be read (it is then written anew).
    bool keepSessionsIn(const QString &path);

    struct Session
    {
        QString accessToken;
        QString refreshToken;
        QDateTime expiresAt;
        User user;
    };
    // A session for an existing account, as a successful verify would issue it.
    Session createSession(const QString &email);

    // The user of a valid, unexpired access token.
    std::optional<User> userForAccessToken(const QString &token) const;
    int refreshCount() const { return m_refreshCount; }
    int sessionsIssued() const { return m_sessionsIssued; }

    bool handle(const FakeHttpRequest &request, FakeHttpExchange exchange) override;

private:
    struct Code
    {
        QString value;
        QDateTime expiresAt;
        bool used = false;
    };
    struct AccessToken
    {
        User user;
        QDateTime expiresAt;
    };

    void sendCode(const FakeHttpRequest &request, FakeHttpExchange &exchange);
    void verify(const FakeHttpRequest &request, FakeHttpExchange &exchange);
    void refresh(const FakeHttpRequest &request, FakeHttpExchange &exchange);
    Session newSession(const User &user);
    void issueSession(const User &user, FakeHttpExchange &exchange);
    void saveSessions();

    QString m_key;
    QString m_fixedCode;
    qint64 m_accessLifetime = 3600;
    bool m_sendExpiresAt = true;
    bool m_sendExpiresIn = true;
    QHash<QString, User> m_accounts; // by lower-case e-mail
    QHash<QString, Code> m_codes;    // by lower-case e-mail
    QHash<QString, AccessToken> m_accessTokens;
    QHash<QString, User> m_refreshTokens; // only the live ones
    int m_refreshCount = 0;
    int m_sessionsIssued = 0;
    QString m_sessionsFile; // empty: the sessions last as long as the process
};
