#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

// A server on 127.0.0.1 that answers every request with an answer that never
// ends: a byte at a time now and then, or as fast as the socket takes it. The
// answer is a chunked 200 whose body never ends, or, when `lineStart` is
// given, those bytes followed by a line that never ends (for a status line or
// a header that never ends).
class TricklingServer
{
public:
    enum class Pace { slow, flood };

    explicit TricklingServer(Pace pace, QByteArray lineStart = {});

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QUrl baseUrl() const;
    int requestCount() const { return m_requests; }
    int openConnections() const;
    // The raw head of every request, in order.
    const QList<QByteArray> &requestHeads() const { return m_heads; }
    // What the connections have taken so far.
    qint64 bytesSent() const { return m_bytesSent; }

private:
    void accept();
    void feed();

    Pace m_pace;
    QByteArray m_lineStart;
    QTcpServer m_server;
    QTimer m_ticks;
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<QPointer<QTcpSocket>> m_streaming;
    QList<QByteArray> m_heads;
    int m_requests = 0;
    qint64 m_bytesSent = 0;
};
