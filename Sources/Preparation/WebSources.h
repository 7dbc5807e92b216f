#pragma once

#include <QDate>
#include <QString>
#include <QUrl>

// The public web sources of company intelligence and their request
// addresses. The hosts come from KELVRIN_NEWS_RSS_URL and
// KELVRIN_SEC_SEARCH_URL (https, or http on loopback), else the public ones.
class WebSources
{
public:
    WebSources() = delete;

    static QUrl newsBaseUrl();
    static QUrl secSearchBaseUrl();

    // <base>/rss/search?q=<query>, the query percent-encoded strictly (only
    // unreserved characters stay), so "&", "+" and "#" cannot split it.
    static QUrl newsSearchUrl(const QUrl &base, const QString &query);
    // <base>/LATEST/search-index with the quoted company and "cybersecurity",
    // forms 8-K and 10-K, filed from 2025-01-01 to `today` (UTC).
    static QUrl secSearchUrl(const QUrl &base, const QString &company, const QDate &today);
};
