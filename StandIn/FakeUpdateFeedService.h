#pragma once

#include "FakeServiceModule.h"

#include <QByteArray>
#include <QString>

// The update feed at "/updates/feed.json": the newest version, its notes and
// its download page as JSON. By default it offers the version the app has,
// so nothing is announced; tests set what it serves, or a raw body.
class FakeUpdateFeedService : public FakeServiceModule
{
    Q_OBJECT

public:
    using FakeServiceModule::FakeServiceModule;

    static QString path(); // "/updates/feed.json"

    void setRelease(const QString &version, const QString &notes, const QString &downloadPage);
    // Serves these bytes as they are (malformed or oversized feeds).
    void setRawBody(const QByteArray &body);
    int requestCount() const { return m_requests; }

    bool handle(const FakeHttpRequest &request, FakeHttpExchange exchange) override;

private:
    QByteArray m_body;
    int m_requests = 0;
};
