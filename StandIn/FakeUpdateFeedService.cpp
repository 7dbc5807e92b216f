#include "FakeUpdateFeedService.h"

#include <nlohmann/json.hpp>

QString FakeUpdateFeedService::path()
{
    return QStringLiteral("/updates/feed.json");
}

void FakeUpdateFeedService::setRelease(const QString &version, const QString &notes, const QString &downloadPage)
{
    const nlohmann::json feed = {
        {"version", version.toStdString()},
        {"notes", notes.toStdString()},
        {"downloadPage", downloadPage.toStdString()},
    };
    m_body = QByteArray::fromStdString(feed.dump());
}

void FakeUpdateFeedService::setRawBody(const QByteArray &body)
{
    m_body = body;
}

bool FakeUpdateFeedService::handle(const FakeHttpRequest &request, FakeHttpExchange exchange)
{
    if (request.path != path())
        return false;
    ++m_requests;
    if (request.method != "GET") {
        exchange.respond(405, QByteArrayLiteral("{}"));
        return true;
    }
    if (m_body.isEmpty())
        setRelease(QStringLiteral(KELVRIN_STANDIN_APP_VERSION), QString(), QStringLiteral("https://kelvrin.com/download"));
    exchange.respond(200, m_body);
    return true;
}
