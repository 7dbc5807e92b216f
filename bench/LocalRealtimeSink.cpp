#include "LocalRealtimeSink.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QWebSocket>
#include <QWebSocketServer>

LocalRealtimeSink::LocalRealtimeSink()
{
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // Created and listening on the serving thread, so every socket lives there.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_server = new QWebSocketServer(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
            if (!m_server->listen(QHostAddress::LocalHost, 0))
                return;
            m_url = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server->serverPort()));
            QObject::connect(m_server, &QWebSocketServer::newConnection, m_server, [this] {
                while (QWebSocket *socket = m_server->nextPendingConnection()) {
                    auto configured = std::make_shared<bool>(false);
                    QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                     [this, socket, configured](const QString &text) {
                                         if (*configured) {
                                             if (text.contains(QLatin1String("input_audio_buffer.append")))
                                                 m_appends.fetch_add(1, std::memory_order_acq_rel);
                                             return;
                                         }
                                         *configured = true;
                                         socket->sendTextMessage(QStringLiteral(R"({"type":"session.updated"})"));
                                     });
                    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
                    socket->sendTextMessage(QStringLiteral(R"({"type":"session.created"})"));
                }
            });
        },
        Qt::BlockingQueuedConnection);
}

LocalRealtimeSink::~LocalRealtimeSink()
{
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            delete m_server;
            delete m_context;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}
