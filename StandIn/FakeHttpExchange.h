#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>

#include <nlohmann/json.hpp>

class FakeHttpConnection;

// The answering side of one request. A module may answer at once or later
// (from a timer), whole or streamed piece by piece; an exchange whose
// connection is gone ignores every call.
class FakeHttpExchange
{
public:
    FakeHttpExchange() = default;
    explicit FakeHttpExchange(FakeHttpConnection *connection);

    using Headers = QList<QPair<QByteArray, QByteArray>>;

    void respond(int status, const QByteArray &body, const QByteArray &contentType = "application/json",
                 const Headers &headers = {});
    void respondJson(int status, const nlohmann::json &body);

    // A streamed answer (server-sent events and the like): the head goes out at
    // once, the body in pieces, and the connection closes at end().
    void beginStream(int status, const QByteArray &contentType = "text/event-stream", const Headers &headers = {});
    void write(const QByteArray &data);
    void end();

    // Closes the connection without (the rest of) an answer.
    void drop();

    bool isOpen() const;

private:
    QPointer<FakeHttpConnection> m_connection;
};
