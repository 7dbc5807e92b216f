#include "SingleInstance.h"

#include "KelvrinLogger.h"

#include "OwnerOnlyFiles.h"
#include "UnixSocket.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string encoded(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString decoded(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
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
    // The link goes only while it still leads here: a later app may have put its own.
    if (!m_loginLink.isEmpty() && QFile::symLinkTarget(m_loginLink) == m_socketPath)
        QFile::remove(m_loginLink);
    stopListening();
    m_runtimeLock.reset();
    m_dataLock.reset();
}

void SingleInstance::setLoginRuntimeFolder(const QString &folder)
{
    m_loginRuntimeFolder = privateRuntimeFolder(folder);
}

std::vector<std::string> SingleInstance::runtimeFolders() const
{
    std::vector<std::string> folders;
    for (const QString &folder : {m_runtimeFolder, m_loginRuntimeFolder}) {
        if (!folder.isEmpty() && std::find(folders.begin(), folders.end(), encoded(folder)) == folders.end())
            folders.push_back(encoded(folder));
    }
    return folders;
}

QString SingleInstance::privateRuntimeFolder(const QString &candidate)
{
    return decoded(HandOverClient::privateRuntimeFolder(encoded(candidate)));
}

QString SingleInstance::socketRecordPath() const
{
    return decoded(HandOverClient::recordPath(encoded(m_dataFolder)));
}

QString SingleInstance::stopReason() const
{
    const QString folder = QDir::toNativeSeparators(m_dataFolder);
    if (!m_reachedPrimary && !m_refused.empty()) {
        const HandOverClient::Refused &socket = m_refused.front();
        return QStringLiteral("another Kelvrin holds this data folder (%1), and the socket it names, %2, is served by "
                              "another account (uid %3), so this start sent it nothing; quit the running Kelvrin "
                              "before starting again")
            .arg(folder, decoded(socket.socketPath))
            .arg(socket.uid);
    }
    if (m_reachedPrimary)
        return QStringLiteral("another Kelvrin is running on this data folder (%1) but did not answer within %2 s; "
                              "quit it before starting again")
            .arg(folder)
            .arg(answerTimeoutMs / 1000);
    return QStringLiteral("another Kelvrin is running on this data folder (%1), and this start cannot reach it to "
                          "show its window; quit it before starting again")
        .arg(folder);
}

QString SingleInstance::dataLockPath() const
{
    return QDir(m_dataFolder).filePath(QStringLiteral("kelvrin.lock"));
}

QString SingleInstance::runtimeSocketPath() const
{
    return decoded(HandOverClient::runtimeSocketPath(encoded(m_dataFolder), encoded(m_runtimeFolder)));
}

QString SingleInstance::runtimeLockPath() const
{
    const QString socket = runtimeSocketPath();
    return socket.isEmpty() ? QString() : socket.chopped(int(qstrlen(".socket"))) + QStringLiteral(".lock");
}

std::optional<SingleInstance::Outcome> SingleInstance::handOverToRunning()
{
    // The locks acquire() meets, in its order, each let go at once: one
    // this start can take is held by no app.
    for (const QString &path : {dataLockPath(), runtimeLockPath()}) {
        std::unique_ptr<QLockFile> probe;
        if (!path.isEmpty() && lockAt(path, probe) == LockResult::HeldByAnother) {
            m_lockPath = path;
            return askPrimaryToShow() ? Outcome::HandedOver : Outcome::PrimaryNotAnswering;
        }
    }
    return std::nullopt;
}

SingleInstance::Outcome SingleInstance::acquire()
{
    const QString dataLockPath = this->dataLockPath();
    const QString dataSocketPath = decoded(HandOverClient::dataSocketPath(encoded(m_dataFolder)));
    const QString runtimeSocketPath = this->runtimeSocketPath();
    const QString runtimeLockPath = this->runtimeLockPath();

    // The data folder's lock first: every start on this folder meets it,
    // whichever runtime folder its environment names.
    const LockResult dataResult = lockAt(dataLockPath, m_dataLock);
    if (dataResult == LockResult::HeldByAnother) {
        m_lockPath = dataLockPath;
        return askPrimaryToShow() ? Outcome::HandedOver : Outcome::PrimaryNotAnswering;
    }

    const LockResult runtimeResult =
        runtimeLockPath.isEmpty() ? LockResult::Unusable : lockAt(runtimeLockPath, m_runtimeLock);
    if (runtimeResult == LockResult::HeldByAnother) {
        // The holder could not lock the data folder (nor can this start, then,
        // or it is an older version that never did): its socket is the runtime folder's.
        m_dataLock.reset();
        m_lockPath = runtimeLockPath;
        return askPrimaryToShow() ? Outcome::HandedOver : Outcome::PrimaryNotAnswering;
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
    linkIntoLoginFolder();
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
    if (!locked && lock->error() == QLockFile::LockFailedError && !lock->getLockInfo(&holder, nullptr, nullptr)
        && removeUnheldUnreadableLock(path))
        locked = lock->tryLock(0);
    if (locked) {
        // The lock file is made as the umask has it; like every file of the
        // app's, it is the user's alone.
        OwnerOnlyFiles::restrict(path);
        held = std::move(lock);
        return LockResult::Locked;
    }
    return lock->error() == QLockFile::LockFailedError ? LockResult::HeldByAnother : LockResult::Unusable;
}

bool SingleInstance::removeUnheldUnreadableLock(const QString &path)
{
    // A lock that names no holder (emptied by a crash during its writing, a
    // full disk, a copy) never turns stale by its holder's pid. Its holder,
    // though, keeps an flock on it for as long as it lives: a lock nobody
    // holds that way is left over. The holder takes its flock just after
    // creating the file; a file that new is given a moment to be taken.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool removed = false;
    for (int attempt = 0; attempt < 2 && !removed; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            break;
        struct stat info = {};
        const qint64 ageMs = ::fstat(fd, &info) == 0
            ? QDateTime::currentMSecsSinceEpoch() - (qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000)
            : 0;
        qint64 holder = 0;
        if (info.st_size > 0 && QLockFile(path).getLockInfo(&holder, nullptr, nullptr)) {
            ::flock(fd, LOCK_UN);
            break; // written meanwhile: a live holder's
        }
        if (ageMs >= 0 && ageMs < 200) {
            ::flock(fd, LOCK_UN);
            QThread::msleep(200);
            continue;
        }
        removed = ::unlink(name.constData()) == 0;
    }
    ::close(fd);
    if (removed)
        qCInfo(KelvrinLogger::app()).noquote() << QStringLiteral("Removed a lock file that nobody held: %1").arg(path);
    return removed;
}

void SingleInstance::listen()
{
    // Only the lock's holder gets here: a socket file at the path is left by
    // a killed instance and would make the bind fail.
    ::unlink(QFile::encodeName(m_socketPath).constData());
    std::string error;
    m_listenFd = UnixSocket::listenAt(encoded(m_socketPath), &error);
    if (m_listenFd < 0) {
        qCWarning(KelvrinLogger::app()).noquote()
            << QStringLiteral("Cannot listen on %1 (%2): a second start will not reach this app").arg(m_socketPath, QString::fromLocal8Bit(error));
        return;
    }
    m_listenNotifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, &SingleInstance::handleConnections);
}

void SingleInstance::stopListening()
{
    if (m_listenFd < 0)
        return;
    delete m_listenNotifier;
    m_listenNotifier = nullptr;
    ::close(m_listenFd);
    m_listenFd = -1;
    ::unlink(QFile::encodeName(m_socketPath).constData());
}

void SingleInstance::recordSocket()
{
    // A start whose environment names another runtime folder, or none, finds
    // the socket through the data folder.
    if (m_listenFd < 0) {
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

void SingleInstance::linkIntoLoginFolder()
{
    if (m_listenFd < 0 || m_loginRuntimeFolder.isEmpty())
        return;
    const QString link = decoded(HandOverClient::runtimeSocketPath(encoded(m_dataFolder), encoded(m_loginRuntimeFolder)));
    if (link == m_socketPath)
        return;
    // Put in place whole (a link under another name, renamed over the
    // name), and only over a link: a socket there is another start's own.
    const QFileInfo existing(link);
    if (existing.exists() && !existing.isSymLink())
        return;
    const QByteArray temporary = QFile::encodeName(link + QStringLiteral(".new"));
    ::unlink(temporary.constData());
    if (::symlink(QFile::encodeName(m_socketPath).constData(), temporary.constData()) != 0
        || ::rename(temporary.constData(), QFile::encodeName(link).constData()) != 0) {
        ::unlink(temporary.constData());
        qCWarning(KelvrinLogger::app()).noquote()
            << QStringLiteral("Cannot link %1 to %2: a command from the desktop's session that names no data folder "
                              "will not find this app")
                   .arg(link, m_socketPath);
        return;
    }
    m_loginLink = link;
}

QString SingleInstance::recordedSocket() const
{
    QFile record(socketRecordPath());
    if (!record.open(QIODevice::ReadOnly))
        return {};
    const QString path = QFile::decodeName(record.readLine(4096).trimmed());
    return QDir::isAbsolutePath(path) ? path : QString();
}

bool SingleInstance::askPrimaryToShow()
{
    // The first instance may still be setting up its socket and its record:
    // keep trying until the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerTimeoutMs);
    const HandOverClient::Reply reply =
        HandOverClient::ask(encoded(m_dataFolder), runtimeFolders(), HandOverClient::showRequest(), deadline, true);
    m_refused = reply.refused;
    if (!reply.reached)
        return false;
    m_socketPath = decoded(reply.socketPath);
    m_reachedPrimary = true;
    m_shownBy = HandOverClient::parseShowAnswer(reply.answer);
    return m_shownBy.has_value();
}

void SingleInstance::handleConnections()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        // The socket is closed to others, but root and a misplaced socket
        // (a folder another account can write) are not: only this user's
        // processes act on the app.
        UnixSocket::Peer peer;
        if (!UnixSocket::peerOf(fd, &peer) || peer.uid != ::geteuid()) {
            qCWarning(KelvrinLogger::app()).noquote()
                << QStringLiteral("Refused a hand-over connection from another account (uid %1)").arg(peer.uid);
            ::close(fd);
            continue;
        }
        auto *socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // The request is one short line: a peer that sends more, or
            // something else, is answered no further, however much it sends.
            const QByteArray start = socket->peek(qint64(HandOverClient::maxRequestLength));
            const qsizetype end = start.indexOf('\n');
            if (end < 0 && start.size() < qsizetype(HandOverClient::maxRequestLength))
                return;
            // One request a connection: what follows is never read.
            QObject::disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            socket->readAll();
            const QByteArray answer = end < 0 ? QByteArray() : answerRequest(start.left(end + 1));
            if (!answer.isEmpty()) {
                socket->write(answer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
        // The sender writes its line as it connects, so it is most often here
        // already: it is read in this pass, ahead of whatever else the event
        // loop has queued (the panic hide does not wait behind a paint).
        char first = 0;
        if (::recv(fd, &first, 1, MSG_PEEK | MSG_DONTWAIT) > 0)
            socket->waitForReadyRead(0);
    }
}

QByteArray SingleInstance::answerRequest(const QByteArray &line)
{
    if (line.toStdString() == HandOverClient::showRequest()) {
        if (m_onShowRequested)
            m_onShowRequested();
        return QByteArray::fromStdString(HandOverClient::showAnswer(QCoreApplication::applicationPid(), qgetenv("DISPLAY").toStdString()));
    }
    const QByteArray actionPrefix = "action ";
    if (line.startsWith(actionPrefix)) {
        const HotkeyName *action = HotkeyNames::byCommandName(line.mid(actionPrefix.size()).chopped(1).toStdString());
        if (!action || !m_onActionRequested)
            return {};
        m_onActionRequested(action->action);
        return QByteArray::fromStdString(HandOverClient::actionDone());
    }
    return {};
}
