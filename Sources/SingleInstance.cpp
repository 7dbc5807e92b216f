#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace {

const QByteArray showRequest = "show\n";
const QByteArray showAnswer = "shown\n";

} // namespace

SingleInstance::SingleInstance(const QString &dataFolder, QObject *parent)
    : QObject(parent)
    , m_lockPath(QDir(dataFolder).filePath(QStringLiteral("kelvrin.lock")))
    , m_serverName(serverNameFor(dataFolder))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::serverNameFor(const QString &dataFolder)
{
    const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(QDir(dataFolder).absolutePath()).toUtf8(),
                                                       QCryptographicHash::Sha256);
    return QStringLiteral("kelvrin-") + QString::fromLatin1(digest.toHex().left(24));
}

SingleInstance::Outcome SingleInstance::acquire()
{
    QDir().mkpath(QFileInfo(m_lockPath).absolutePath());
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // A lock whose holder is gone is removed by tryLock; age alone never makes one stale.
    m_lock->setStaleLockTime(0);
    bool locked = m_lock->tryLock(0);
    qint64 holder = 0;
    if (!locked && m_lock->error() == QLockFile::LockFailedError && m_lock->getLockInfo(&holder, nullptr, nullptr)
        && holder == QCoreApplication::applicationPid()) {
        // The lock of this very process from before a relaunch in place: the
        // new image takes it over.
        QFile::remove(m_lockPath);
        locked = m_lock->tryLock(0);
    }
    if (!locked) {
        if (m_lock->error() != QLockFile::LockFailedError) {
            m_errorText = QStringLiteral("Cannot write the lock file %1").arg(m_lockPath);
            m_lock.reset();
            return Outcome::Failed;
        }
        m_lock.reset();
        return askPrimaryToShow() ? Outcome::HandedOver : Outcome::PrimaryNotAnswering;
    }
    // A socket file left by a killed instance would make listen() fail.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName))
        m_errorText = m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::handleConnection);
    return Outcome::Primary;
}

bool SingleInstance::askPrimaryToShow()
{
    // The first instance may still be setting up its socket: keep trying until the deadline.
    const QDeadlineTimer deadline(answerTimeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(showRequest);
            socket.flush();
            QByteArray answer;
            while (!answer.contains('\n') && !deadline.hasExpired()
                   && socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                answer += socket.readAll();
            return answer == showAnswer;
        }
        QThread::msleep(20);
    }
    return false;
}

void SingleInstance::handleConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            if (line == showRequest) {
                if (m_onShowRequested)
                    m_onShowRequested();
                socket->write(showAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}
