#include "FakeServer.h"

#include "FakeHttpConnection.h"

#include <QTimer>

FakeServer::FakeServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeServer::acceptConnections);
}

FakeServer::~FakeServer()
{
    m_server.close();
}

bool FakeServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

quint16 FakeServer::port() const
{
    return m_server.serverPort();
}

QUrl FakeServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void FakeServer::addModuleObject(FakeServiceModule *module)
{
    module->setParent(this);
    module->setRecording(m_recording);
    m_modules.append(module);
}

void FakeServer::setRecording(bool recording)
{
    m_recording = recording;
    for (FakeServiceModule *module : std::as_const(m_modules))
        module->setRecording(recording);
}

void FakeServer::enqueueReply(const QByteArray &method, const QString &path, const FakeReply &reply)
{
    m_script[QString::fromLatin1(method) + u' ' + path].enqueue(reply);
}

void FakeServer::clearScript()
{
    m_script.clear();
}

void FakeServer::setResponseDelay(const QByteArray &method, const QString &path, std::chrono::milliseconds delay)
{
    const QString key = QString::fromLatin1(method) + u' ' + path;
    if (delay.count() > 0)
        m_delays.insert(key, delay);
    else
        m_delays.remove(key);
}

int FakeServer::openConnectionCount() const
{
    int open = 0;
    for (const auto &connection : m_connections) {
        if (auto *http = qobject_cast<FakeHttpConnection *>(connection.data()); http && http->isOpen())
            ++open;
    }
    return open;
}

QList<FakeHttpRequest> FakeServer::requestsTo(const QString &path) const
{
    QList<FakeHttpRequest> matching;
    for (const auto &request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

void FakeServer::acceptConnections()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_connections.removeAll(nullptr);
        m_connections.append(new FakeHttpConnection(
            socket, [this](const FakeHttpRequest &request, FakeHttpExchange exchange) { dispatch(request, exchange); },
            [this](const FakeHttpRequest &request, QTcpSocket *s) { return dispatchUpgrade(request, s); }, this));
    }
}

void FakeServer::dispatch(const FakeHttpRequest &request, FakeHttpExchange exchange)
{
    m_lastUserAgent = request.header("User-Agent");
    if (m_recording)
        m_requests.append(request);
    Q_EMIT requestReceived(request);

    const QString key = QString::fromLatin1(request.method) + u' ' + request.path;
    auto scripted = m_script.find(key);
    if (scripted != m_script.end() && !scripted->isEmpty()) {
        answerScripted(scripted->dequeue(), exchange, this);
        return;
    }
    const auto delay = m_delays.constFind(key);
    if (delay != m_delays.constEnd()) {
        QTimer::singleShot(*delay, this, [this, request, exchange] { dispatchToModules(request, exchange); });
        return;
    }
    dispatchToModules(request, exchange);
}

void FakeServer::dispatchToModules(const FakeHttpRequest &request, FakeHttpExchange exchange)
{
    if (!exchange.isOpen())
        return;
    for (FakeServiceModule *module : std::as_const(m_modules)) {
        if (module->handle(request, exchange))
            return;
    }
    exchange.respondJson(404, {{"message", "no such endpoint"}});
}

bool FakeServer::dispatchUpgrade(const FakeHttpRequest &request, QTcpSocket *socket)
{
    m_lastUserAgent = request.header("User-Agent");
    if (m_recording)
        m_requests.append(request);
    Q_EMIT requestReceived(request);
    for (FakeServiceModule *module : std::as_const(m_modules)) {
        if (module->takeWebSocket(request, socket))
            return true;
    }
    return false;
}

void FakeServer::answerScripted(const FakeReply &reply, FakeHttpExchange exchange, QObject *context)
{
    auto answer = [reply, exchange]() mutable {
        switch (reply.kind) {
        case FakeReply::Kind::Respond:
            exchange.respond(reply.status, reply.body, reply.contentType, reply.headers);
            break;
        case FakeReply::Kind::Drop:
            exchange.drop();
            break;
        case FakeReply::Kind::Stall:
            // No answer: the connection stays open until the client gives up.
            break;
        }
    };
    if (reply.delay.count() > 0)
        QTimer::singleShot(reply.delay, context, answer);
    else
        answer();
}
