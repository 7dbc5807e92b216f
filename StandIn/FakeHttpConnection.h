#pragma once

#include "FakeHttpExchange.h"
#include "FakeHttpRequest.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <functional>

// One client connection of the stand-in server: a small HTTP/1.1 layer that
// reads requests with a Content-Length body, answers them one at a time and
// keeps the connection alive between them. A WebSocket upgrade is handed on
// with its handshake still unread, so a QWebSocketServer can take it over.
class FakeHttpConnection : public QObject
{
    Q_OBJECT

public:
    using RequestHandler = std::function<void(const FakeHttpRequest &, FakeHttpExchange)>;
    // Returns true when it took the socket over.
    using UpgradeHandler = std::function<bool(const FakeHttpRequest &, QTcpSocket *)>;

    FakeHttpConnection(QTcpSocket *socket, RequestHandler onRequest, UpgradeHandler onUpgrade, QObject *parent);

    void respond(int status, const QByteArray &body, const QByteArray &contentType,
                 const FakeHttpExchange::Headers &headers);
    void beginStream(int status, const QByteArray &contentType, const FakeHttpExchange::Headers &headers,
                     FakeHttpExchange::Framing framing, qsizetype contentLength);
    void writeStream(const QByteArray &data);
    // Ends a streamed body properly, then closes the connection.
    void endStream();
    // Closes the connection as it is.
    void close();
    bool isOpen() const;

private:
    void readRequests();
    QByteArray head(int status, const QByteArray &contentType, const FakeHttpExchange::Headers &headers) const;

    // Owned (a child); typed as the base because it signals from its destructor.
    QPointer<QAbstractSocket> m_socket;
    RequestHandler m_onRequest;
    UpgradeHandler m_onUpgrade;
    bool m_awaitingAnswer = false;
    bool m_streaming = false;
    FakeHttpExchange::Framing m_framing = FakeHttpExchange::Framing::chunked;
};
