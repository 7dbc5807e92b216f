#include "SupabaseAuthClient.h"

#include "NetworkSession.h"
#include "TimeConversion.h"

#include <QUrlQuery>

namespace {

std::optional<nlohmann::json> parseObject(const QByteArray &body)
{
    auto json = nlohmann::json::parse(body.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

std::optional<QString> stringMember(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

SupabaseAuthClient::SupabaseAuthClient(QUrl baseUrl, QString publishableKey, QNetworkAccessManager *network,
                                       HttpCallLimits limits)
    : m_baseUrl(std::move(baseUrl))
    , m_key(std::move(publishableKey))
    , m_network(network)
    , m_ownNetwork(network != nullptr)
    , m_limits(limits)
{
}

QCoro::Task<SupabaseAuthClient::Reply> SupabaseAuthClient::post(QString path, QList<QPair<QString, QString>> query,
                                                                nlohmann::ordered_json body) const
{
    QUrl url = m_baseUrl;
    QString basePath = url.path();
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + path);
    if (!query.isEmpty()) {
        QUrlQuery items;
        items.setQueryItems(query);
        QUrl withQuery = url;
        withQuery.setQuery(items);
        if (withQuery.isValid())
            url = withQuery;
    }

    QNetworkRequest request(url);
    request.setRawHeader("apikey", m_key.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + m_key.toUtf8());
    request.setRawHeader("Content-Type", "application/json");

    QNetworkAccessManager *network = m_ownNetwork ? m_network.data() : NetworkSession::shared();
    const HttpResponse response =
        co_await HttpCall::send(network, request, "POST", QByteArray::fromStdString(body.dump()), m_limits, m_calls.get());
    // The client may be gone by now (its end is what cancels a call): from
    // here on nothing may touch its members, here or in the callers.
    if (!response.isHttp) {
        throw SupabaseAuthError::transport(response.transportError.isEmpty() ? QStringLiteral("non-HTTP response")
                                                                             : response.transportError);
    }
    co_return Reply{response.status, response.body};
}

QCoro::Task<void> SupabaseAuthClient::sendEmailCode(QString email)
{
    // create_user false: codes go only to accounts that already exist.
    nlohmann::ordered_json body;
    body["email"] = email.toStdString();
    body["create_user"] = false;
    const Reply reply = co_await post(QStringLiteral("/auth/v1/otp"), {}, std::move(body));
    if (!isSuccess(reply.status))
        throw authError(reply.status, reply.body, RequestKind::send);
}

QCoro::Task<SupabaseSession> SupabaseAuthClient::verifyEmailCode(QString email, QString code)
{
    nlohmann::ordered_json body;
    body["type"] = "email";
    body["email"] = email.toStdString();
    body["token"] = code.toStdString();
    const Reply reply = co_await post(QStringLiteral("/auth/v1/verify"), {}, std::move(body));
    if (!isSuccess(reply.status))
        throw authError(reply.status, reply.body, RequestKind::verify);
    co_return parseSession(reply.body);
}

QCoro::Task<SupabaseSession> SupabaseAuthClient::refresh(QString refreshToken)
{
    nlohmann::ordered_json body;
    body["refresh_token"] = refreshToken.toStdString();
    const QList<QPair<QString, QString>> query = {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};
    const Reply reply = co_await post(QStringLiteral("/auth/v1/token"), query, std::move(body));
    if (!isSuccess(reply.status))
        throw authError(reply.status, reply.body, RequestKind::refresh);
    co_return parseSession(reply.body);
}

SupabaseSession SupabaseAuthClient::parseSession(const QByteArray &body, const QDateTime &now)
{
    const auto json = parseObject(body);
    if (!json)
        throw SupabaseAuthError::decoding(QStringLiteral("non-JSON auth response"));
    const auto access = stringMember(*json, "access_token");
    const auto refreshToken = stringMember(*json, "refresh_token");
    if (!access || access->isEmpty() || !refreshToken || refreshToken->isEmpty())
        throw SupabaseAuthError::decoding(QStringLiteral("missing tokens in auth response"));

    SupabaseSession session;
    session.accessToken = *access;
    session.refreshToken = *refreshToken;
    const auto user = json->find("user");
    if (user != json->end() && user->is_object()) {
        session.userId = stringMember(*user, "id").value_or(QString());
        session.email = stringMember(*user, "email");
    }
    // A number no date can hold counts as no number: the next source is used.
    const auto expiresAt = json->find("expires_at");
    const auto expiresIn = json->find("expires_in");
    std::optional<QDateTime> expiry;
    if (expiresAt != json->end() && expiresAt->is_number())
        expiry = TimeConversion::fromUnixSeconds(expiresAt->get<double>());
    if (!expiry && expiresIn != json->end() && expiresIn->is_number())
        expiry = TimeConversion::secondsAfter(now, expiresIn->get<double>());
    session.expiresAt = expiry.value_or(now.addSecs(3600));
    return session;
}

SupabaseAuthError SupabaseAuthClient::authError(int status, const QByteArray &body, RequestKind kind)
{
    QString message;
    bool hasMessage = false;
    QString code;
    if (const auto json = parseObject(body)) {
        for (const char *key : {"error_description", "msg", "message", "error"}) {
            if (const auto text = stringMember(*json, key)) {
                message = *text;
                hasMessage = true;
                break;
            }
        }
        code = stringMember(*json, "error_code").value_or(stringMember(*json, "code").value_or(QString()));
    }
    const QString lowerCode = code.toLower();
    const QString lowerMessage = message.toLower();

    if (status == 429)
        return SupabaseAuthError(SupabaseAuthError::Case::rateLimited);
    switch (kind) {
    case RequestKind::send:
        if (status >= 400 && status <= 499)
            return SupabaseAuthError(SupabaseAuthError::Case::codeSendFailed);
        break;
    case RequestKind::verify:
        if (status == 400 || status == 401 || status == 403 || status == 422) {
            const bool expired = lowerCode.contains(QLatin1String("expired"))
                || lowerMessage.contains(QLatin1String("expired"));
            return SupabaseAuthError(expired ? SupabaseAuthError::Case::expiredCode
                                             : SupabaseAuthError::Case::invalidCode);
        }
        break;
    case RequestKind::refresh:
        if (status >= 400 && status <= 499)
            return SupabaseAuthError(SupabaseAuthError::Case::sessionExpired);
        break;
    }
    return SupabaseAuthError::server(status, hasMessage ? message : QString());
}
