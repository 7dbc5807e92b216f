#pragma once

#include "FakeHttpExchange.h"
#include "FakeHttpRequest.h"

#include <QObject>

class QTcpSocket;

// One remote service played by the stand-in server (hosted auth, backend,
// realtime speech-to-text, chat stream...). Modules are asked in the order
// they were added; the first that answers true owns the request.
class FakeServiceModule : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Answers the request through the exchange (now or later) and returns true,
    // or returns false when the request is not for this service.
    virtual bool handle(const FakeHttpRequest &request, FakeHttpExchange exchange) = 0;

    // A WebSocket upgrade with its handshake still unread in the socket: a
    // module that serves it hands the socket to its QWebSocketServer
    // (handleConnection), or refuses it, and returns true. Either way the
    // socket is the module's from then on: it has no parent.
    virtual bool takeWebSocket(const FakeHttpRequest &request, QTcpSocket *socket)
    {
        Q_UNUSED(request);
        Q_UNUSED(socket);
        return false;
    }

    // Whether the module keeps what it receives (requests, bodies, audio) for
    // tests to read. Off by default: a stand-in that runs for an hour-long
    // call keeps nothing it does not need to answer.
    void setRecording(bool recording) { m_recording = recording; }
    bool isRecording() const { return m_recording; }

private:
    bool m_recording = false;
};
