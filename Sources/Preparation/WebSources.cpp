#include "WebSources.h"

#include "ServiceAddress.h"

namespace {

QUrl withPathAndQuery(const QUrl &base, const QString &path, const QByteArray &encodedQuery)
{
    if (!base.isValid() || base.host().isEmpty())
        return QUrl();
    QUrl url = base;
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    url.setQuery(QString::fromLatin1(encodedQuery), QUrl::StrictMode);
    url.setFragment(QString());
    return url;
}

} // namespace

QUrl WebSources::newsBaseUrl()
{
    return ServiceAddress::fromEnvironment("KELVRIN_NEWS_RSS_URL", QUrl(QStringLiteral("https://news.google.com")));
}

QUrl WebSources::secSearchBaseUrl()
{
    return ServiceAddress::fromEnvironment("KELVRIN_SEC_SEARCH_URL", QUrl(QStringLiteral("https://efts.sec.gov")));
}

QUrl WebSources::newsSearchUrl(const QUrl &base, const QString &query)
{
    return withPathAndQuery(base, QStringLiteral("/rss/search"), "q=" + QUrl::toPercentEncoding(query));
}

QUrl WebSources::secSearchUrl(const QUrl &base, const QString &company, const QDate &today)
{
    const QByteArray query = "q=%22" + QUrl::toPercentEncoding(company)
        + "%22+%22cybersecurity%22&dateRange=custom&startdt=2025-01-01&enddt=" + today.toString(Qt::ISODate).toLatin1()
        + "&forms=8-K,10-K";
    return withPathAndQuery(base, QStringLiteral("/LATEST/search-index"), query);
}
