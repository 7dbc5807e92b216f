#include "FakeWebSourcesService.h"

#include <QTimer>

FakeWebSourcesService::FakeWebSourcesService(QObject *parent)
    : FakeServiceModule(parent)
{
    clear();
}

void FakeWebSourcesService::clear()
{
    m_feeds.clear();
    m_documents.clear();
    m_secAnswer = Document{};
    m_secAnswer.contentType = "application/json";
    m_secAnswer.body = secCount(0);
}

void FakeWebSourcesService::setFeed(const QString &query, const Document &document)
{
    m_feeds.insert(query, document);
}

void FakeWebSourcesService::setSecAnswer(const Document &document)
{
    m_secAnswer = document;
}

void FakeWebSourcesService::setDocument(const QString &path, const Document &document)
{
    m_documents.insert(path, document);
}

QByteArray FakeWebSourcesService::rss(const QString &channelTitle, const QStringList &itemTitles)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>"
        + channelTitle.toHtmlEscaped().toUtf8() + "</title>";
    for (const QString &title : itemTitles)
        out += "<item><title>" + title.toHtmlEscaped().toUtf8() + "</title><link>https://news.example/a</link></item>";
    out += "</channel></rss>";
    return out;
}

QByteArray FakeWebSourcesService::secCount(qint64 count)
{
    return "{\"hits\":{\"total\":{\"value\":" + QByteArray::number(count) + ",\"relation\":\"eq\"},\"hits\":[]}}";
}

bool FakeWebSourcesService::handle(const FakeHttpRequest &request, FakeHttpExchange exchange)
{
    if (request.method != "GET")
        return false;
    if (request.path == QLatin1String("/rss/search")) {
        const QString query = request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        Document document;
        document.contentType = "application/rss+xml; charset=utf-8";
        document.body = rss(QStringLiteral("Search results"), {});
        answer(m_feeds.value(query, document), exchange);
        return true;
    }
    if (request.path == QLatin1String("/LATEST/search-index")) {
        // Like the real search, it turns away clients that do not say who they are.
        if (request.header("User-Agent").isEmpty()) {
            exchange.respond(403, "Undeclared automated tool", "text/plain");
            return true;
        }
        answer(m_secAnswer, exchange);
        return true;
    }
    const auto document = m_documents.constFind(request.path);
    if (document == m_documents.constEnd())
        return false;
    answer(*document, exchange);
    return true;
}

void FakeWebSourcesService::answer(const Document &document, FakeHttpExchange exchange)
{
    if (document.stall)
        return;
    auto send = [document, exchange]() mutable {
        FakeHttpExchange::Headers headers;
        int status = document.status;
        if (!document.redirectTo.isEmpty()) {
            headers.append({"Location", document.redirectTo});
            if (status < 300 || status > 399)
                status = 302;
        }
        const QByteArray body = document.fillerBytes >= 0 ? QByteArray(document.fillerBytes, 'x') : document.body;
        if (document.cutIn) {
            exchange.beginStream(status, document.contentType, headers, *document.cutIn, body.size() + 16);
            exchange.write(body);
            exchange.drop();
            return;
        }
        exchange.respond(status, body, document.contentType, headers);
    };
    if (document.delay.count() > 0)
        QTimer::singleShot(document.delay, this, send);
    else
        send();
}
