#pragma once

#include "FakeReply.h"
#include "FakeServiceModule.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTcpServer>
#include <QUrl>

#include <memory>

// The stand-in for the remote services: one HTTP/1.1 server on 127.0.0.1 with
// an ephemeral port, hosting service modules. Tests read the log of received
// requests and script replies that take the place of a module's answer.
class FakeServer : public QObject
{
    Q_OBJECT

public:
    explicit FakeServer(QObject *parent = nullptr);
    ~FakeServer() override;

    // Starts listening on 127.0.0.1; port 0 picks a free one.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QUrl baseUrl() const;

    // Adds a module; the server owns it.
    template<typename Module, typename... Args>
    Module *addModule(Args &&...args)
    {
        auto *module = new Module(std::forward<Args>(args)...);
        addModuleObject(module);
        return module;
    }
    void addModuleObject(FakeServiceModule *module);

    // The next request for this method and path gets the scripted reply instead
    // of the module's answer; several scripted replies are used in order.
    void enqueueReply(const QByteArray &method, const QString &path, const FakeReply &reply);
    void clearScript();
    // Every request for this method and path reaches its module only after the
    // delay (zero removes it), so tests can act while a real answer is on its way.
    void setResponseDelay(const QByteArray &method, const QString &path, std::chrono::milliseconds delay);

    // Client connections still open (stalled ones included).
    int openConnectionCount() const;

    // Keeps every request, for requests() and requestsTo(), and makes every
    // module, present or added later, keep what it receives. Off by default.
    void setRecording(bool recording);
    bool isRecording() const { return m_recording; }

    const QList<FakeHttpRequest> &requests() const { return m_requests; }
    QList<FakeHttpRequest> requestsTo(const QString &path) const;
    void clearRequests() { m_requests.clear(); }
    // The User-Agent header of the latest request; empty when it had none.
    const QByteArray &lastUserAgent() const { return m_lastUserAgent; }

Q_SIGNALS:
    void requestReceived(const FakeHttpRequest &request);

private:
    void acceptConnections();
    void dispatch(const FakeHttpRequest &request, FakeHttpExchange exchange);
    void dispatchToModules(const FakeHttpRequest &request, FakeHttpExchange exchange);
    bool dispatchUpgrade(const FakeHttpRequest &request, QTcpSocket *socket);
    static void answerScripted(const FakeReply &reply, FakeHttpExchange exchange, QObject *context);

    QTcpServer m_server;
    QList<FakeServiceModule *> m_modules;
    QHash<QString, QQueue<FakeReply>> m_script;
    QHash<QString, std::chrono::milliseconds> m_delays;
    QList<FakeHttpRequest> m_requests;
    QByteArray m_lastUserAgent;
    bool m_recording = false;
    QList<QPointer<QObject>> m_connections;
};
