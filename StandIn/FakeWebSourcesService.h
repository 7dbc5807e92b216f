#pragma once

#include "FakeHttpExchange.h"
#include "FakeServiceModule.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

// The public web sources of company intelligence and job-description import:
// a news search feed at "/rss/search" (by its "q" value), the SEC full-text
// search at "/LATEST/search-index" (which refuses a request without a
// User-Agent, as the real one does), and documents under any other path that
// is registered. Every answer can carry any status, content type, redirect,
// stall (no answer at all) or size.
class FakeWebSourcesService : public FakeServiceModule
{
    Q_OBJECT

public:
    struct Document
    {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        // Sent as the Location header (with status 302 unless another 3xx is set).
        QByteArray redirectTo;
        // No answer at all: the connection stays open.
        bool stall = false;
        // When set, the body is this many filler bytes instead.
        qint64 fillerBytes = -1;
        std::chrono::milliseconds delay{0};
        // When set, the body goes out in this framing and the connection
        // closes before its end: no last chunk, or short of its length.
        std::optional<FakeHttpExchange::Framing> cutIn;
    };

    explicit FakeWebSourcesService(QObject *parent = nullptr);

    // The feed for a query; queries without one get an empty channel.
    void setFeed(const QString &query, const Document &document);
    // The answer of every SEC search (default: a count of 0).
    void setSecAnswer(const Document &document);
    // A document at a path (with or without a query: the path decides).
    void setDocument(const QString &path, const Document &document);
    void clear();

    // An RSS 2.0 document with a channel title and these item titles.
    static QByteArray rss(const QString &channelTitle, const QStringList &itemTitles);
    // {"hits":{"total":{"value":count}}}
    static QByteArray secCount(qint64 count);

    bool handle(const FakeHttpRequest &request, FakeHttpExchange exchange) override;

private:
    void answer(const Document &document, FakeHttpExchange exchange);

    QHash<QString, Document> m_feeds;
    Document m_secAnswer;
    QHash<QString, Document> m_documents;
};
