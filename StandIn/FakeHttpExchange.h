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

    // How a streamed body marks its end, so a client can tell a whole body
    // from one cut off.
    enum class Framing {
        chunked,         // chunks, ended by the last (empty) chunk
        contentLength,   // the length announced in the head
        connectionClose, // no marker: the body ends where the connection closes
    };

    // A streamed answer (server-sent events and the like): the head goes out at
    // once, the body in pieces, and end() finishes it (the last chunk) and
    // closes the connection. `contentLength` is the length the head announces
    // with Framing::contentLength.
    void beginStream(int status, const QByteArray &contentType = "text/event-stream", const Headers &headers = {},
                     Framing framing = Framing::chunked, qsizetype contentLength = 0);
    void write(const QByteArray &data);
    void end();

    // Closes the connection without (the rest of) an answer: a streamed body
    // stops where it is, without its last chunk or short of its length.
    void drop();

    bool isOpen() const;

private:
    QPointer<FakeHttpConnection> m_connection;
};
