#include "FakeAuthService.h"

#include <QFile>
#include <QFileDevice>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUuid>

namespace {

QString randomToken(const QString &prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128);
}

std::optional<nlohmann::json> parseObject(const QByteArray &body)
{
    const auto json = nlohmann::json::parse(body.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

QString stringField(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

FakeAuthService::FakeAuthService(QString publishableKey)
    : m_key(std::move(publishableKey))
{
}

QString FakeAuthService::defaultPublishableKey()
{
    return QStringLiteral("sb_publishable_standin_0123456789abcdefghijklm");
}

QString FakeAuthService::addAccount(const QString &email)
{
    // The same address is the same user in every run, as with a real service:
    // what the app keeps per user (its history) is still theirs next time.
    static const QUuid accounts(QStringLiteral("{6f1c2a9e-3b7d-4c55-9a0e-2d8f4b1e7c63}"));
    User user{QUuid::createUuidV5(accounts, email.toLower()).toString(QUuid::WithoutBraces), email};
    m_accounts.insert(email.toLower(), user);
    return user.id;
}

QString FakeAuthService::lastCode(const QString &email) const
{
    return m_codes.value(email.toLower()).value;
}

void FakeAuthService::setExpiryFields(bool expiresAt, bool expiresIn)
{
    m_sendExpiresAt = expiresAt;
    m_sendExpiresIn = expiresIn;
}

void FakeAuthService::expireCodes()
{
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-1);
    for (auto &code : m_codes)
        code.expiresAt = past;
}

void FakeAuthService::expireAccessTokens()
{
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-1);
    for (auto &token : m_accessTokens)
        token.expiresAt = past;
    saveSessions();
}

void FakeAuthService::revokeRefreshTokens()
{
    m_refreshTokens.clear();
    saveSessions();
}

bool FakeAuthService::keepSessionsIn(const QString &path)
{
    m_sessionsFile = path;
    QFile file(path);
    if (!file.exists())
        return true;
    // The file is the stand-in's own: its size is bounded by the sessions it wrote.
    const auto kept = file.open(QIODevice::ReadOnly) ? parseObject(file.readAll()) : std::nullopt;
    if (!kept)
        return false;
    const auto entries = [&](const char *key) {
        const auto it = kept->find(key);
        return it != kept->end() && it->is_array() ? *it : nlohmann::json::array();
    };
    const auto userOf = [](const nlohmann::json &entry) {
        return User{stringField(entry, "id"), stringField(entry, "email")};
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto &entry : entries("access")) {
        const auto expires = entry.is_object() ? entry.find("expires") : entry.end();
        if (stringField(entry, "token").isEmpty() || expires == entry.end() || !expires->is_number_integer())
            continue;
        const QDateTime expiresAt = QDateTime::fromSecsSinceEpoch(expires->get<qint64>(), Qt::UTC);
        if (expiresAt > now)
            m_accessTokens.insert(stringField(entry, "token"), {userOf(entry), expiresAt});
    }
    for (const auto &entry : entries("refresh")) {
        if (!stringField(entry, "token").isEmpty())
            m_refreshTokens.insert(stringField(entry, "token"), userOf(entry));
    }
    return true;
}

void FakeAuthService::saveSessions()
{
    if (m_sessionsFile.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    nlohmann::json access = nlohmann::json::array();
    for (auto it = m_accessTokens.cbegin(); it != m_accessTokens.cend(); ++it) {
        if (it->expiresAt > now)
            access.push_back({{"token", it.key().toStdString()},
                              {"id", it->user.id.toStdString()},
                              {"email", it->user.email.toStdString()},
                              {"expires", it->expiresAt.toSecsSinceEpoch()}});
    }
    nlohmann::json refresh = nlohmann::json::array();
    for (auto it = m_refreshTokens.cbegin(); it != m_refreshTokens.cend(); ++it)
        refresh.push_back({{"token", it.key().toStdString()}, {"id", it->id.toStdString()}, {"email", it->email.toStdString()}});
    // The tokens sign this user in: the file is theirs alone, written whole.
    QSaveFile file(m_sessionsFile);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(QByteArray::fromStdString(nlohmann::json{{"access", access}, {"refresh", refresh}}.dump())) < 0
        || !file.commit())
        qWarning("kelvrin-standin: cannot keep the login sessions in %s: %s", qUtf8Printable(m_sessionsFile),
                 qUtf8Printable(file.errorString()));
}

std::optional<FakeAuthService::User> FakeAuthService::userForAccessToken(const QString &token) const
{
    const auto it = m_accessTokens.find(token);
    if (it == m_accessTokens.end() || it->expiresAt <= QDateTime::currentDateTimeUtc())
        return std::nullopt;
    return it->user;
}

bool FakeAuthService::handle(const FakeHttpRequest &request, FakeHttpExchange exchange)
{
    if (!request.path.startsWith(QLatin1String("/auth/v1/")))
        return false;
    if (request.method != "POST") {
        exchange.respondJson(405, {{"msg", "method not allowed"}});
        return true;
    }
    if (QString::fromUtf8(request.header("apikey")) != m_key
        || QString::fromUtf8(request.bearerToken()) != m_key) {
        exchange.respondJson(401, {{"message", "Invalid API key"}});
        return true;
    }
    if (request.path == QLatin1String("/auth/v1/otp"))
        sendCode(request, exchange);
    else if (request.path == QLatin1String("/auth/v1/verify"))
        verify(request, exchange);
    else if (request.path == QLatin1String("/auth/v1/token"))
        refresh(request, exchange);
    else
        exchange.respondJson(404, {{"msg", "not found"}});
    return true;
}

void FakeAuthService::sendCode(const FakeHttpRequest &request, FakeHttpExchange &exchange)
{
    const auto body = parseObject(request.body);
    if (!body || !body->contains("email")) {
        exchange.respondJson(400, {{"error_code", "validation_failed"}, {"msg", "email is required"}});
        return;
    }
    const QString email = stringField(*body, "email");
    const auto createUser = body->find("create_user");
    const bool mayCreate = createUser != body->end() && createUser->is_boolean() && createUser->get<bool>();
    if (!m_accounts.contains(email.toLower())) {
        if (!mayCreate) {
            exchange.respondJson(422, {{"error_code", "otp_disabled"}, {"msg", "Signups not allowed for otp"}});
            return;
        }
        addAccount(email);
    }
    Code code;
    code.value = m_fixedCode.isEmpty()
        ? QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'))
        : m_fixedCode;
    code.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
    m_codes.insert(email.toLower(), code);
    exchange.respondJson(200, nlohmann::json::object());
}

void FakeAuthService::verify(const FakeHttpRequest &request, FakeHttpExchange &exchange)
{
    const auto body = parseObject(request.body);
    if (!body || stringField(*body, "type") != QLatin1String("email")) {
        exchange.respondJson(400, {{"error_code", "validation_failed"}, {"msg", "Verify requires a type"}});
        return;
    }
    const QString key = stringField(*body, "email").toLower();
    const QString token = stringField(*body, "token");
    auto code = m_codes.find(key);
    if (code == m_codes.end() || !m_accounts.contains(key)) {
        exchange.respondJson(403, {{"error_code", "otp_invalid"}, {"msg", "Token is invalid"}});
        return;
    }
    if (code->value != token) {
        exchange.respondJson(403, {{"error_code", "otp_invalid"}, {"msg", "Token is invalid"}});
        return;
    }
    if (code->used || code->expiresAt <= QDateTime::currentDateTimeUtc()) {
        exchange.respondJson(403, {{"code", 403}, {"error_code", "otp_expired"},
                                   {"msg", "Token has expired or is invalid"}});
        return;
    }
    code->used = true;
    issueSession(m_accounts.value(key), exchange);
}

void FakeAuthService::refresh(const FakeHttpRequest &request, FakeHttpExchange &exchange)
{
    if (request.query.queryItemValue(QStringLiteral("grant_type")) != QLatin1String("refresh_token")) {
        exchange.respondJson(400, {{"error_code", "validation_failed"}, {"msg", "unsupported grant_type"}});
        return;
    }
    const auto body = parseObject(request.body);
    const QString token = body ? stringField(*body, "refresh_token") : QString();
    // Refresh tokens rotate: each one renews the session once.
    const auto it = m_refreshTokens.find(token);
    if (token.isEmpty() || it == m_refreshTokens.end()) {
        exchange.respondJson(400, {{"error_code", "refresh_token_not_found"},
                                   {"msg", "Invalid Refresh Token: Refresh Token Not Found"}});
        return;
    }
    const User user = *it;
    m_refreshTokens.erase(it);
    ++m_refreshCount;
    issueSession(user, exchange); // which keeps the sessions as they are now
}

FakeAuthService::Session FakeAuthService::createSession(const QString &email)
{
    if (!m_accounts.contains(email.toLower()))
        addAccount(email);
    return newSession(m_accounts.value(email.toLower()));
}

FakeAuthService::Session FakeAuthService::newSession(const User &user)
{
    Session session;
    session.accessToken = randomToken(QStringLiteral("at_"));
    session.refreshToken = randomToken(QStringLiteral("rt_"));
    session.expiresAt = QDateTime::currentDateTimeUtc().addSecs(m_accessLifetime);
    session.user = user;
    m_accessTokens.insert(session.accessToken, {user, session.expiresAt});
    m_refreshTokens.insert(session.refreshToken, user);
    ++m_sessionsIssued;
    saveSessions();
    return session;
}

void FakeAuthService::issueSession(const User &user, FakeHttpExchange &exchange)
{
    const Session session = newSession(user);
    const QDateTime expiresAt = session.expiresAt;
    nlohmann::json reply = {
        {"access_token", session.accessToken.toStdString()},
        {"token_type", "bearer"},
        {"refresh_token", session.refreshToken.toStdString()},
        {"user", {{"id", user.id.toStdString()}, {"email", user.email.toStdString()}, {"aud", "authenticated"}}},
    };
    if (m_sendExpiresAt)
        reply["expires_at"] = expiresAt.toSecsSinceEpoch();
    if (m_sendExpiresIn)
        reply["expires_in"] = m_accessLifetime;
    exchange.respondJson(200, reply);
}
