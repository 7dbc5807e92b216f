#include "RealtimeSocketError.h"

#include "RealtimeError.h"

#include <QWebSocket>

QString RealtimeSocketError::description() const
{
    return m_reason;
}

QString RealtimeSocketError::userText(QAbstractSocket::SocketError error, const QString &qtText)
{
    // A refused opening handshake (an HTTP status instead of the upgrade)
    // arrives as a refused connection whose text comes from the handshake code.
    if (qtText.contains(QLatin1String("andshake")) && error != QAbstractSocket::SslHandshakeFailedError)
        return RealtimeError::invalidResponse().description();
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyProtocolError:
        return QStringLiteral("Could not connect to the server.");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QStringLiteral("The request timed out.");
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("The Internet connection appears to be offline.");
    default:
        return QStringLiteral("The network connection was lost.");
    }
}

QString RealtimeSocketError::userText(const QWebSocket *socket)
{
    return userText(socket->error(), socket->errorString());
}
