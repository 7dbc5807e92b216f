#include "SingleInstance.h"

#include "KelvrinLogger.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray showRequest = "show\n";
const QByteArray showAnswer = "shown\n";

QString folderKey(const QString &dataFolder)
{
    const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(QDir(dataFolder).absolutePath()).toUtf8(),
                                                       QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(24));
}

} // namespace

SingleInstance::SingleInstance(const QString &dataFolder, const QString &runtimeFolder, QObject *parent)
    : QObject(parent)
    , m_dataFolder(dataFolder)
    , m_runtimeFolder(privateRuntimeFolder(runtimeFolder))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::privateRuntimeFolder(const QString &candidate)
{
    if (candidate.isEmpty() || !QDir::isAbsolutePath(candidate))
        return {};
    struct stat info = {};
    if (::stat(QFile::encodeName(candidate).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return {};
    return QDir::cleanPath(candidate);
}

SingleInstance::Outcome SingleInstance::acquire()
{
    QList<Place> places;
    if (!m_runtimeFolder.isEmpty()) {
        const QString base = QDir(m_runtimeFolder).filePath(QStringLiteral("kelvrin-") + folderKey(m_dataFolder));
        places.append({base + QStringLiteral(".lock"), base + QStringLiteral(".socket")});
    }
    const QDir data(m_dataFolder);
    places.append({data.filePath(QStringLiteral("kelvrin.lock")), data.filePath(QStringLiteral("kelvrin.socket"))});

    for (const Place &place : places) {
        switch (lockAt(place)) {
        case LockResult::Locked:
            m_lockPath = place.lockPath;
            m_socketPath = place.socketPath;
            listen();
            return Outcome::Primary;
        case LockResult::HeldByAnother:
            m_lockPath = place.lockPath;
            m_socketPath = place.socketPath;
            return askPrimaryToShow() ? Outcome::HandedOver : Outcome::PrimaryNotAnswering;
        case LockResult::Unusable:
            break;
        }
    }
    qCWarning(KelvrinLogger::app()).noquote()
        << QStringLiteral("No folder can hold the single-instance lock (%1); running without it, so a second start "
                          "opens a second app")
               .arg(m_runtimeFolder.isEmpty() ? m_dataFolder : m_runtimeFolder + QStringLiteral(", ") + m_dataFolder);
    return Outcome::Unguarded;
}

SingleInstance::LockResult SingleInstance::lockAt(const Place &place)
{
    auto lock = std::make_unique<QLockFile>(place.lockPath);
    // A lock whose holder is gone is removed by tryLock; age alone never makes one stale.
    lock->setStaleLockTime(0);
    bool locked = lock->tryLock(0);
    qint64 holder = 0;
    if (!locked && lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&holder, nullptr, nullptr)
        && holder == QCoreApplication::applicationPid()) {
        // The lock of this very process from before a relaunch in place: the
        // new image takes it over.
        QFile::remove(place.lockPath);
        locked = lock->tryLock(0);
    }
    if (locked) {
        m_lock = std::move(lock);
        return LockResult::Locked;
    }
    return lock->error() == QLockFile::LockFailedError ? LockResult::HeldByAnother : LockResult::Unusable;
}

void SingleInstance::listen()
{
    // Only the lock's holder gets here: a socket file at the path is left by
    // a killed instance and would make listen() fail.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::handleConnection);
    if (!m_server->listen(m_socketPath))
        qCWarning(KelvrinLogger::app()).noquote()
            << QStringLiteral("Cannot listen on %1 (%2): a second start will not reach this app")
                   .arg(m_socketPath, m_server->errorString());
}

bool SingleInstance::askPrimaryToShow()
{
    // The first instance may still be setting up its socket: keep trying until the deadline.
    const QDeadlineTimer deadline(answerTimeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(showRequest);
            socket.flush();
            // Only as much as the answer can be is read: anything longer is not it.
            QByteArray answer;
            while (answer.size() < showAnswer.size() && !answer.endsWith('\n') && !deadline.hasExpired()
                   && socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                answer += socket.read(showAnswer.size() - answer.size());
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
            // The request is one short line: a peer that sends more, or
            // something else, is answered no further, however much it sends.
            const QByteArray line = socket->peek(showRequest.size());
            if (line.size() < showRequest.size() && !line.contains('\n'))
                return;
            // One request a connection: what follows is never read.
            QObject::disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            socket->readAll();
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
