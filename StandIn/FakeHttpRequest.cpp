#include "FakeHttpRequest.h"

QByteArray FakeHttpRequest::bearerToken() const
{
    const QByteArray value = header("authorization");
    if (!value.startsWith("Bearer "))
        return {};
    return value.mid(7);
}

bool FakeHttpRequest::isWebSocketUpgrade() const
{
    return header("upgrade").toLower() == "websocket";
}
