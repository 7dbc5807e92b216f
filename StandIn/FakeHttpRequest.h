#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrlQuery>

// One HTTP request as the stand-in server received it.
struct FakeHttpRequest
{
    QByteArray method;
    // The request target exactly as sent ("/rss/search?q=AT%26T").
    QByteArray target;
    QString path;
    QUrlQuery query;
    // Header names in lower case; a repeated header keeps its last value.
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    // The token of an "Authorization: Bearer ..." header; empty when there is none.
    QByteArray bearerToken() const;
    bool isWebSocketUpgrade() const;
};
