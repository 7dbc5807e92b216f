#pragma once

#include "UserFacingError.h"

#include <QAbstractSocket>

class QWebSocket;

// A frame could not be written to the realtime WebSocket.
class RealtimeSocketError : public UserFacingError
{
public:
    explicit RealtimeSocketError(const QString &reason) : m_reason(reason) {}

    QString description() const override;

    // What the user is told about a socket's failure. Qt's own error strings
    // name its internals ("QWebSocketPrivate::processHandshake: ..."), so they
    // go to the log only; the user reads one of a few plain sentences.
    static QString userText(QAbstractSocket::SocketError error, const QString &qtText);
    static QString userText(const QWebSocket *socket);

private:
    QString m_reason;
};
