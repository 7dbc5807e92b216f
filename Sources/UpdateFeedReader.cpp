#include "UpdateFeedReader.h"

#include "ServiceAddress.h"

#include "HttpCall.h"

#include <QNetworkRequest>

#include <nlohmann/json.hpp>

namespace {

UpdateFeedResult failure(UpdateFeedError error, QString detail = {})
{
    UpdateFeedResult result;
    result.error = error;
    result.detail = std::move(detail);
    return result;
}

} // namespace

QUrl UpdateFeedReader::feedAddress()
{
    return ServiceAddress::fromEnvironment("KELVRIN_UPDATE_FEED_URL",
                                           QUrl(QStringLiteral("https://updates.kelvrin.com/linux/feed.json")));
}

QString UpdateFeedReader::describe(UpdateFeedError error)
{
    switch (error) {
    case UpdateFeedError::Unreachable:
        return QStringLiteral("The update server could not be reached.");
    case UpdateFeedError::HttpStatus:
        return QStringLiteral("The update server did not answer as expected.");
    case UpdateFeedError::TooLarge:
        return QStringLiteral("The update information is larger than expected.");
    case UpdateFeedError::Malformed:
        return QStringLiteral("The update information could not be read.");
    case UpdateFeedError::UnsafeLink:
        return QStringLiteral("The update information names an unsafe download page.");
    }
    return {};
}

UpdateFeedResult UpdateFeedReader::parse(const QByteArray &document)
{
    if (document.size() > maximumFeedSize)
        return failure(UpdateFeedError::TooLarge);
    const nlohmann::json feed = nlohmann::json::parse(document.constBegin(), document.constEnd(), nullptr, false);
    if (feed.is_discarded() || !feed.is_object())
        return failure(UpdateFeedError::Malformed, QStringLiteral("not a JSON object"));
    const auto version = feed.find("version");
    const auto page = feed.find("downloadPage");
    const auto notes = feed.find("notes");
    if (version == feed.end() || !version->is_string() || page == feed.end() || !page->is_string()
        || (notes != feed.end() && !notes->is_string() && !notes->is_null()))
        return failure(UpdateFeedError::Malformed, QStringLiteral("missing or mistyped fields"));

    const auto parsed = SoftwareVersion::parse(QString::fromStdString(version->get<std::string>()));
    if (!parsed)
        return failure(UpdateFeedError::Malformed, QStringLiteral("unreadable version"));
    const QUrl link(QString::fromStdString(page->get<std::string>()), QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    if (!link.isValid() || link.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return failure(UpdateFeedError::Malformed, QStringLiteral("unreadable download page"));
    if (!ServiceAddress::isAcceptable(link))
        return failure(UpdateFeedError::UnsafeLink);

    UpdateFeedResult result;
    result.entry = UpdateFeedEntry{*parsed,
                                   notes != feed.end() && notes->is_string()
                                       ? QString::fromStdString(notes->get<std::string>())
                                       : QString(),
                                   link};
    return result;
}

UpdateFeedReader::UpdateFeedReader(QNetworkAccessManager *network)
    : m_network(network)
{
}

QCoro::Task<UpdateFeedResult> UpdateFeedReader::read(QUrl address)
{
    if (!ServiceAddress::isAcceptable(address))
        co_return failure(UpdateFeedError::UnsafeLink, QStringLiteral("feed address refused"));

    QNetworkRequest request(address);
    request.setRawHeader("Accept", "application/json");
    HttpFetchLimits limits;
    limits.maxBodyBytes = maximumFeedSize;
    limits.redirectAllowed = [](const QUrl &hop) { return ServiceAddress::isAcceptable(hop); };
    const HttpResponse response = co_await HttpCall::fetch(m_network, request, limits);
    if (!response.isHttp) {
        if (response.transportError == HttpCall::tooLargeDescription(maximumFeedSize))
            co_return failure(UpdateFeedError::TooLarge);
        co_return failure(UpdateFeedError::Unreachable, response.transportError);
    }
    if (response.status != 200)
        co_return failure(UpdateFeedError::HttpStatus, QStringLiteral("HTTP %1").arg(response.status));
    co_return parse(response.body);
}
