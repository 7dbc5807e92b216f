#include "AccountManager.h"

#include "AccountNotifier.h"
#include "CredentialPersistError.h"
#include "KelvrinLogger.h"
#include "TextTrim.h"

#include <QCoroSignal>
#include <QPointer>

AccountManager::AccountManager(std::shared_ptr<KelvrinAPI> api,
                               std::shared_ptr<CoachingProfileStore> coachingProfileStore,
                               std::shared_ptr<SupabaseAuthProviding> auth,
                               std::shared_ptr<SupabaseSessionStore> sessionStore, Clock now, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_coachingProfileStore(std::move(coachingProfileStore))
    , m_auth(std::move(auth))
    , m_sessionStore(std::move(sessionStore))
{
    // A session stored by an earlier run signs the user in without a prompt,
    // once the keyring has answered.
    if (m_sessionStore)
        readStoredSession();
}

QCoro::Task<void> AccountManager::readStoredSession()
{
    m_readingStoredSession = true;
    QPointer<AccountManager> self(this);
    const auto sessionStore = m_sessionStore;
    const quint64 epoch = m_credentialEpoch;
    const std::optional<SupabaseSession> stored = co_await sessionStore->session();
    if (!self)
        co_return;
    m_readingStoredSession = false;
    // A sign-in or sign-out made while the keyring was answering decided already.
    if (stored && m_credentialEpoch == epoch && !m_signedOutThisRun && !m_session)
        adopt(*stored);
    Q_EMIT storedSessionRead();
}

std::optional<QString> AccountManager::principalId() const
{
    return m_principalId;
}

bool AccountManager::isConsumedCodeError(const SupabaseAuthError &error)
{
    return error.errorCase() == SupabaseAuthError::Case::invalidCode
        || error.errorCase() == SupabaseAuthError::Case::expiredCode;
}

void AccountManager::setPrincipal(std::optional<QString> id)
{
    if (id && id->isEmpty())
        id.reset();
    if (id == m_principalId)
        return;
    m_principalId = std::move(id);
    AccountNotifier::instance().postAccountChanged();
}

void AccountManager::adopt(const SupabaseSession &session)
{
    // No user id, no account: such a session signs nobody in and lends no
    // credential.
    if (session.userId.isEmpty()) {
        forget();
        return;
    }
    m_session = session;
    m_credential = session.accessToken;
    setPrincipal(session.userId);
}

void AccountManager::forget()
{
    m_session.reset();
    m_credential.reset();
    setPrincipal(std::nullopt);
}

QCoro::Task<void> AccountManager::sendLoginCode(QString email)
{
    if (!m_auth)
        throw SupabaseAuthError(SupabaseAuthError::Case::notConfigured);
    co_await m_auth->sendEmailCode(TextTrim::whitespaceAndNewlines(email));
}

QCoro::Task<void> AccountManager::logIn(QString email, QString code)
{
    if (!m_auth || !m_sessionStore)
        throw SupabaseAuthError(SupabaseAuthError::Case::notConfigured);
    const QString address = TextTrim::whitespaceAndNewlines(email);
    const QString trimmedCode = TextTrim::whitespaceAndNewlines(code);
    // Keep the collaborators alive across the await, whatever happens to the manager's wiring.
    const auto auth = m_auth;
    const auto sessionStore = m_sessionStore;

    SupabaseSession session;
    std::exception_ptr failure;
    try {
        session = co_await auth->verifyEmailCode(address, trimmedCode);
    } catch (const SupabaseAuthError &error) {
        // The same code may have signed this address in already (a retry after
        // a lost reply): the service now calls it wrong or expired. A session
        // left behind by a sign-out of this run vouches for nothing.
        if (!isConsumedCodeError(error) || m_signedOutThisRun)
            throw;
        failure = std::current_exception();
    }
    if (failure) {
        QPointer<AccountManager> self(this);
        const std::optional<SupabaseSession> stored = co_await sessionStore->session();
        if (self && !m_signedOutThisRun && stored && !stored->userId.isEmpty() && stored->expiresAt > m_now()
            && stored->email && stored->email->toLower() == address.toLower()) {
            ++m_credentialEpoch;
            adopt(*stored);
            co_return;
        }
        std::rethrow_exception(failure);
    }
    if (session.userId.isEmpty())
        throw SupabaseAuthError::decoding(QStringLiteral("missing user id in auth response"));

    const quint64 epoch = ++m_credentialEpoch;
    QPointer<AccountManager> self(this);
    if (!co_await sessionStore->save(session))
        throw CredentialPersistError(CredentialPersistError::Case::keychainWriteFailed);
    // Everything else runs while the write waits on the keyring: a sign-out
    // in that window wins, and must not find the session stored after it.
    if (!self || m_credentialEpoch != epoch) {
        co_await sessionStore->clear();
        co_return;
    }
    m_signedOutThisRun = false;
    adopt(session);
}

void AccountManager::logOut()
{
    ++m_credentialEpoch;
    // From here on the store is never read back in this run: should its delete
    // fail, the next refresh must not sign the user in again.
    m_signedOutThisRun = true;
    forgetStoredSession();
    forget();
    if (m_coachingProfileStore)
        m_coachingProfileStore->clear();
    AccountNotifier::instance().postDidSignOut();
}

void AccountManager::forgetStoredSession()
{
    if (!m_sessionStore)
        return;
    // Queued behind every keyring call made before: a sign-in's write that
    // still waits is removed after it lands.
    [](std::shared_ptr<SupabaseSessionStore> store) -> QCoro::Task<void> { co_await store->clear(); }(m_sessionStore);
}

QCoro::Task<void> AccountManager::refresh()
{
    QPointer<AccountManager> self(this);
    co_await renewJoined(false);
    if (self)
        co_await refreshCoachingProfileIfNeeded();
}

QCoro::Task<bool> AccountManager::refreshAfterUnauthorized()
{
    QPointer<AccountManager> self(this);
    co_await renewJoined(true);
    if (!self)
        co_return false;
    co_await refreshCoachingProfileIfNeeded();
    co_return self && m_credential.has_value();
}

QCoro::Task<void> AccountManager::renewJoined(bool force)
{
    QPointer<AccountManager> self(this);
    // Overlapping calls join the pass in flight: the service rotates refresh
    // tokens, so a second renewal with the same token would be refused and
    // sign the user out.
    if (m_renewing) {
        const bool joinedForced = m_renewingForced;
        const auto credentialBefore = m_credential;
        co_await qCoro(this, &AccountManager::renewalFinished);
        // A pass that did not need to renew does not answer a refused credential.
        if (!self || !force || joinedForced || m_credential != credentialBefore)
            co_return;
        co_await renewJoined(true);
        co_return;
    }
    m_renewing = true;
    m_renewingForced = force;
    co_await renewViaStoredSession(force);
    if (!self)
        co_return;
    m_renewing = false;
    m_renewingForced = false;
    Q_EMIT renewalFinished();
}

QCoro::Task<SupabaseSession> AccountManager::freshSupabaseSession(SupabaseSession session, bool force)
{
    if (!force && m_now() < session.expiresAt.addSecs(-renewalMarginSeconds))
        co_return session;
    const auto auth = m_auth;
    co_return co_await auth->refresh(session.refreshToken);
}

QCoro::Task<void> AccountManager::renewViaStoredSession(bool force)
{
    if (!m_auth || !m_sessionStore)
        co_return;
    QPointer<AccountManager> self(this);
    // The launch's read comes first: what it finds is what is renewed.
    if (m_readingStoredSession) {
        co_await qCoro(this, &AccountManager::storedSessionRead);
        if (!self)
            co_return;
    }
    // The session in memory is the current one; read the store only when the
    // launch read found nothing (or failed), and never after a sign-out.
    std::optional<SupabaseSession> current = m_session;
    if (!current && !m_signedOutThisRun) {
        const auto sessionStore = m_sessionStore;
        const quint64 before = m_credentialEpoch;
        current = co_await sessionStore->session();
        if (!self || m_credentialEpoch != before)
            co_return;
    }
    // A session that names no user is nobody's: there is nothing to renew.
    if (!current || current->userId.isEmpty())
        co_return;

    const quint64 epoch = m_credentialEpoch;
    try {
        const SupabaseSession fresh = co_await freshSupabaseSession(*current, force);
        if (!self || m_credentialEpoch != epoch)
            co_return; // signed in or out meanwhile: this result is stale
        const auto sessionStore = m_sessionStore;
        const bool saved = co_await sessionStore->save(fresh);
        if (!self || m_credentialEpoch != epoch) {
            // A sign-in or sign-out happened while the keyring was busy: the
            // store must hold what it decided, not this older session.
            if (saved && self && m_session)
                co_await sessionStore->save(*m_session);
            else if (saved)
                co_await sessionStore->clear();
            co_return;
        }
        // Used even when it could not be written: the old refresh token is spent.
        adopt(fresh);
        if (saved)
            AccountNotifier::instance().postCredentialPersistRecovered(this);
        else
            AccountNotifier::instance().postCredentialPersistFailed(this);
    } catch (const SupabaseAuthError &error) {
        if (!self || error.errorCase() != SupabaseAuthError::Case::sessionExpired)
            co_return; // no connection, server trouble, rate limit: the next refresh tries again
        if (m_credentialEpoch != epoch)
            co_return;
        // Signed out at the service's word: the session and its credential go, silently.
        qCInfo(KelvrinLogger::app, "The login session expired and was removed");
        forgetStoredSession();
        forget();
    }
}

QCoro::Task<void> AccountManager::refreshCoachingProfileIfNeeded()
{
    const auto cache = m_coachingProfileStore;
    if (!cache)
        co_return;
    if (!m_principalId || !m_credential) {
        cache->clear();
        co_return;
    }
    const QString principal = *m_principalId;
    const QString credential = *m_credential;
    const quint64 epoch = m_credentialEpoch;
    const auto api = m_api;
    QPointer<AccountManager> self(this);

    CoachingProfileFetchResult result;
    try {
        result = co_await api->coachingProfile(credential);
    } catch (...) {
        co_return; // keep what is cached
    }
    // A profile that arrives after a sign-out (or another sign-in) is dropped.
    if (!self || m_credentialEpoch != epoch || m_principalId != principal)
        co_return;
    if (result.consent.personalization && result.coachingProfile) {
        if (!co_await cache->store(*result.coachingProfile, principal, QDateTime::currentDateTimeUtc()))
            qCWarning(KelvrinLogger::app, "Coaching profile not cached: it did not verify or could not be written");
    } else {
        cache->clear();
    }
}
