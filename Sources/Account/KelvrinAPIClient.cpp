#include "KelvrinAPIClient.h"

#include "NetworkSession.h"
#include "TimeConversion.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace {

QString utf8OrEmpty(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

} // namespace

KelvrinAPIClient::KelvrinAPIClient(QUrl baseUrl, QNetworkAccessManager *network, HttpCallLimits limits)
    : m_baseUrl(std::move(baseUrl))
    , m_network(network)
    , m_ownNetwork(network != nullptr)
    , m_limits(limits)
{
}

QUrl KelvrinAPIClient::endpoint(const QString &path) const
{
    QUrl url = m_baseUrl;
    QString basePath = url.path();
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

void KelvrinAPIClient::throwIfError(int status, const QByteArray &body)
{
    if (status >= 200 && status <= 299)
        return;
    if (status == 401)
        throw KelvrinAPIError::unauthorized();
    if (status == 429)
        throw KelvrinAPIError::rateLimited();
    throw KelvrinAPIError::server(status, utf8OrEmpty(body));
}

EphemeralSecret KelvrinAPIClient::parseEphemeral(const QByteArray &body)
{
    const auto json = nlohmann::json::parse(body.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        throw KelvrinAPIError::decoding(QStringLiteral("realtime session: non-JSON body"));
    const auto secret = json.find("client_secret");
    const nlohmann::json &source = (secret != json.end() && secret->is_object()) ? *secret : json;

    const auto value = source.find("value");
    if (value == source.end() || !value->is_string() || value->get<std::string>().empty())
        throw KelvrinAPIError::decoding(QStringLiteral("realtime session: missing client secret value"));

    EphemeralSecret result;
    result.value = QString::fromStdString(value->get<std::string>());
    const auto expires = source.find("expires_at");
    // A time no date can hold counts as none named.
    if (expires != source.end() && expires->is_number())
        result.expiresAt = TimeConversion::fromUnixSeconds(expires->get<double>());
    return result;
}

QCoro::Task<QByteArray> KelvrinAPIClient::send(QNetworkRequest request, QByteArray verb, QByteArray body) const
{
    QNetworkAccessManager *network = m_ownNetwork ? m_network.data() : NetworkSession::shared();
    const HttpResponse response = co_await HttpCall::send(network, request, verb, body, m_limits, m_calls.get());
    // The client may be gone by now (its end is what cancels a call): from
    // here on nothing may touch its members, here or in the callers.
    if (!response.isHttp) {
        throw KelvrinAPIError::transport(response.transportError.isEmpty() ? QStringLiteral("non-HTTP response")
                                                                           : response.transportError);
    }
    throwIfError(response.status, response.body);
    co_return response.body;
}

QCoro::Task<EphemeralSecret> KelvrinAPIClient::mintRealtimeSession(QString token, QString coachingSessionId)
{
    QNetworkRequest request(endpoint(QStringLiteral("/v1/realtime/session")));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    const nlohmann::json body = {{"coaching_session_id", coachingSessionId.toStdString()}};
    const QByteArray reply = co_await send(request, "POST", QByteArray::fromStdString(body.dump()));
    co_return parseEphemeral(reply);
}

QCoro::Task<CoachingProfileFetchResult> KelvrinAPIClient::coachingProfile(QString token)
{
    QNetworkRequest request(endpoint(QStringLiteral("/v2/coaching-profile")));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    const QByteArray reply = co_await send(request, "GET", {});
    const auto json = nlohmann::json::parse(reply.toStdString(), nullptr, false);
    if (json.is_discarded())
        throw KelvrinAPIError::decoding(QStringLiteral("coaching profile: non-JSON body"));
    try {
        co_return json.get<CoachingProfileFetchResult>();
    } catch (const nlohmann::json::exception &error) {
        // Our own messages name the key that was wrong, never a value.
        throw KelvrinAPIError::decoding(QString::fromUtf8(error.what()));
    }
}
