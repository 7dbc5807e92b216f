#pragma once

#include "AccountProviding.h"
#include "CoachingProfileStore.h"
#include "KelvrinAPI.h"
#include "SupabaseAuthError.h"
#include "SupabaseAuthProviding.h"
#include "SupabaseSessionStore.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// The account service of the process: e-mail code sign-in, the stored login
// session and its renewal, the backend credential (the session's access
// token, stored and renewed with it) and the coaching-profile refresh.
//
// The signed-in user id and the credential are kept in memory: set at launch
// (once the keyring has answered the read of the stored session), at sign-in
// and renewal, cleared at sign-out and when the service declares the session
// expired. No call waits for the keyring: reads and writes go through the
// session store's queued calls, in the order they were made. So a failed secret-store read never makes the app act
// signed out mid-session. Every change of the user id posts accountChanged.
// A session without a user id signs nobody in: no user id, no credential.
// After a sign-out the store is not read again in this run, and a delete the
// keyring refused is retried at the next launch (SupabaseSessionStore).
//
// Main thread only. Asynchronous work carries the credential epoch, bumped by
// every sign-in and sign-out, and writes nothing when it changed meanwhile.
class AccountManager : public QObject, public AccountProviding
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // Renew a session this close to its expiry (or past it).
    static constexpr qint64 renewalMarginSeconds = 60;

    AccountManager(std::shared_ptr<KelvrinAPI> api, std::shared_ptr<CoachingProfileStore> coachingProfileStore,
                   std::shared_ptr<SupabaseAuthProviding> auth, std::shared_ptr<SupabaseSessionStore> sessionStore,
                   Clock now = {}, QObject *parent = nullptr);

    std::optional<QString> backendCredential() const override { return m_credential; }
    std::optional<QString> principalId() const override;

    QCoro::Task<void> refresh() override;
    QCoro::Task<bool> refreshAfterUnauthorized() override;
    QCoro::Task<void> sendLoginCode(QString email) override;
    QCoro::Task<void> logIn(QString email, QString code) override;
    void logOut() override;

    quint64 credentialEpoch() const { return m_credentialEpoch; }

    // A code the service calls wrong or expired may already have signed this address in.
    static bool isConsumedCodeError(const SupabaseAuthError &error);

    // Whether the launch's read of the stored session has answered.
    bool hasReadStoredSession() const { return !m_readingStoredSession; }

Q_SIGNALS:
    // Internal: the renewal pass in flight has finished (overlapping calls wait on it).
    void renewalFinished();
    // The launch's read of the stored session has answered (whatever it found).
    void storedSessionRead();

private:
    QCoro::Task<void> readStoredSession();
    // Removes the stored session and the cached profile in the background.
    void forgetStoredSession();
    QCoro::Task<void> renewJoined(bool force);
    QCoro::Task<void> renewViaStoredSession(bool force);
    QCoro::Task<SupabaseSession> freshSupabaseSession(SupabaseSession session, bool force);
    QCoro::Task<void> refreshCoachingProfileIfNeeded();

    // Takes the session as the signed-in state (credential and user id).
    void adopt(const SupabaseSession &session);
    // Forgets the signed-in state.
    void forget();
    void setPrincipal(std::optional<QString> id);

    std::shared_ptr<KelvrinAPI> m_api;
    Clock m_now;
    std::shared_ptr<CoachingProfileStore> m_coachingProfileStore;
    std::shared_ptr<SupabaseAuthProviding> m_auth;
    std::shared_ptr<SupabaseSessionStore> m_sessionStore;
    quint64 m_credentialEpoch = 0;

    // The current session as last stored or renewed. Renewal starts from it,
    // so a renewed session that could not be written is still used (its
    // predecessor's refresh token is spent).
    std::optional<SupabaseSession> m_session;
    std::optional<QString> m_credential;
    std::optional<QString> m_principalId;

    // Set by a sign-out, until the next sign-in: the store is not read back.
    bool m_signedOutThisRun = false;
    bool m_renewing = false;
    bool m_readingStoredSession = false;
    bool m_renewingForced = false;
};
