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
#include <QSaveFile>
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
    // The record goes first, while the data folder's lock still keeps a new
    // primary from writing its own.
    if (m_recorded && recordedSocket() == m_socketPath)
        QFile::remove(socketRecordPath());
    if (m_server)
        m_server->close();
    m_runtimeLock.reset();
    m_dataLock.reset();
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

QString SingleInstance::socketRecordPath() const
{
    return QDir(m_dataFolder).filePath(QStringLiteral("kelvrin.socket-path"));
}

QString SingleInstance::stopReason() const
{
    const QString folder = QDir::toNativeSeparators(m_dataFolder);
    if (m_reachedPrimary)
        return QStringLiteral("another Kelvrin is running on this data folder (%1) but did not answer within %2 s; "
                              "quit it before starting again")
            .arg(folder)
            .arg(answerTimeoutMs / 1000);
    return QStringLiteral("another Kelvrin is running on this data folder (%1), and this start cannot reach it to "
                          "show its window; quit it before starting again")
        .arg(folder);
}

SingleInstance::Outcome SingleInstance::acquire()
{
    const QDir data(m_dataFolder);
    const QString dataLockPath = data.filePath(QStringLiteral("kelvrin.lock"));
    const QString dataSocketPath = data.filePath(QStringLiteral("kelvrin.socket"));
    QString runtimeLockPath;
    QString runtimeSocketPath;
    if (!m_runtimeFolder.isEmpty()) {
        const QString base = QDir(m_runtimeFolder).filePath(QStringLiteral("kelvrin-") + folderKey(m_dataFolder));
        runtimeLockPath = base + QStringLiteral(".lock");
        runtimeSocketPath = base + QStringLiteral(".socket");
    }

    // The data folder's lock first: every start on this folder meets it,
    // whichever runtime folder its environment names.
    const LockResult dataResult = lockAt(dataLockPath, m_dataLock);
    if (dataResult == LockResult::HeldByAnother) {
        m_lockPath = dataLockPath;
        QStringList known;
        if (!runtimeSocketPath.isEmpty())
            known.append(runtimeSocketPath);
        known.append(dataSocketPath);
        return askPrimaryToShow(known) ? Outcome::HandedOver : Outcome::PrimaryNotAnswering;
    }

    const LockResult runtimeResult =
        runtimeLockPath.isEmpty() ? LockResult::Unusable : lockAt(runtimeLockPath, m_runtimeLock);
    if (runtimeResult == LockResult::HeldByAnother) {
        // The holder could not lock the data folder (nor can this start, then,
        // or it is an older version that never did): its socket is the runtime folder's.
        m_dataLock.reset();
        m_lockPath = runtimeLockPath;
        return askPrimaryToShow({runtimeSocketPath}) ? Outcome::HandedOver : Outcome::PrimaryNotAnswering;
    }

    if (runtimeResult == LockResult::Locked) {
        m_lockPath = m_dataLock ? dataLockPath : runtimeLockPath;
        m_socketPath = runtimeSocketPath;
    } else if (m_dataLock) {
        m_lockPath = dataLockPath;
        m_socketPath = dataSocketPath;
    } else {
        qCWarning(KelvrinLogger::app()).noquote()
            << QStringLiteral("No folder can hold the single-instance lock (%1); running without it, so a second start "
                              "opens a second app")
                   .arg(m_runtimeFolder.isEmpty() ? m_dataFolder : m_runtimeFolder + QStringLiteral(", ") + m_dataFolder);
        return Outcome::Unguarded;
    }
    listen();
    if (m_dataLock)
        recordSocket();
    return Outcome::Primary;
}

SingleInstance::LockResult SingleInstance::lockAt(const QString &path, std::unique_ptr<QLockFile> &held)
{
    auto lock = std::make_unique<QLockFile>(path);
    // A lock whose holder is gone is removed by tryLock; age alone never makes one stale.
    lock->setStaleLockTime(0);
    bool locked = lock->tryLock(0);
    qint64 holder = 0;
    if (!locked && lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&holder, nullptr, nullptr)
        && holder == QCoreApplication::applicationPid()) {
        // The lock of this very process from before a relaunch in place: the
        // new image takes it over.
        QFile::remove(path);
        locked = lock->tryLock(0);
    }
    if (locked) {
        held = std::move(lock);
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

void SingleInstance::recordSocket()
{
    // A start whose environment names another runtime folder, or none, finds
    // the socket through the data folder.
    if (!m_server->isListening()) {
        QFile::remove(socketRecordPath());
        return;
    }
    QSaveFile record(socketRecordPath());
    if (record.open(QIODevice::WriteOnly) && record.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && record.write(QFile::encodeName(m_socketPath) + '\n') > 0 && record.commit()) {
        m_recorded = true;
        return;
    }
    qCWarning(KelvrinLogger::app()).noquote()
        << QStringLiteral("Cannot write %1 (%2): a start with another runtime folder will not reach this app")
               .arg(socketRecordPath(), record.errorString());
}

QString SingleInstance::recordedSocket() const
{
    QFile record(socketRecordPath());
    if (!record.open(QIODevice::ReadOnly))
        return {};
    const QString path = QFile::decodeName(record.readLine(4096).trimmed());
    return QDir::isAbsolutePath(path) ? path : QString();
}

bool SingleInstance::askPrimaryToShow(const QStringList &knownSockets)
{
    // The first instance may still be setting up its socket and its record:
    // keep trying until the deadline.
    const QDeadlineTimer deadline(answerTimeoutMs);
    while (!deadline.hasExpired()) {
        QStringList candidates = knownSockets;
        const QString recorded = recordedSocket();
        if (!recorded.isEmpty()) {
            candidates.removeAll(recorded);
            candidates.prepend(recorded);
        }
        for (const QString &path : std::as_const(candidates)) {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
                continue;
            m_socketPath = path;
            m_reachedPrimary = true;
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
