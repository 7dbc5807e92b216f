#include "HandOverClient.h"

#include "UnixSocket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString folderKey(const QString &dataFolder)
{
    const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(QDir(dataFolder).absolutePath()).toUtf8(),
                                                       QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(24));
}

QString recordedSocket(const QString &dataFolder)
{
    QFile record(HandOverClient::recordPath(dataFolder));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    const QString path = QFile::decodeName(record.readLine(4096).trimmed());
    return QDir::isAbsolutePath(path) ? path : QString();
}

} // namespace

QByteArray HandOverClient::showAnswer(qint64 pid, const QString &display)
{
    QByteArray shownDisplay = display.toLocal8Bit();
    // One word, so the answer stays one line of known fields.
    if (shownDisplay.isEmpty() || shownDisplay.contains(' ') || shownDisplay.contains('\n') || shownDisplay.size() > 100)
        shownDisplay = "-";
    return "shown " + QByteArray::number(pid) + ' ' + shownDisplay + '\n';
}

std::optional<HandOverClient::Shown> HandOverClient::parseShowAnswer(const QByteArray &answer)
{
    if (!answer.endsWith('\n'))
        return std::nullopt;
    const QList<QByteArray> parts = answer.chopped(1).split(' ');
    if (parts.size() != 3 || parts[0] != "shown")
        return std::nullopt;
    bool ok = false;
    Shown shown;
    shown.pid = parts[1].toLongLong(&ok);
    if (!ok || shown.pid <= 0)
        return std::nullopt;
    if (parts[2] != "-")
        shown.display = QString::fromLocal8Bit(parts[2]);
    return shown;
}

QString HandOverClient::privateRuntimeFolder(const QString &candidate)
{
    if (candidate.isEmpty() || !QDir::isAbsolutePath(candidate))
        return {};
    struct stat info = {};
    if (::stat(QFile::encodeName(candidate).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return {};
    return QDir::cleanPath(candidate);
}

QString HandOverClient::runtimeSocketPath(const QString &dataFolder, const QString &runtimeFolder)
{
    if (runtimeFolder.isEmpty())
        return {};
    return QDir(runtimeFolder).filePath(QStringLiteral("kelvrin-") + folderKey(dataFolder) + QStringLiteral(".socket"));
}

QString HandOverClient::dataSocketPath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("kelvrin.socket"));
}

QString HandOverClient::recordPath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("kelvrin.socket-path"));
}

QStringList HandOverClient::candidateSockets(const QString &dataFolder, const QString &runtimeFolder)
{
    QStringList candidates;
    const QString recorded = recordedSocket(dataFolder);
    if (!recorded.isEmpty())
        candidates.append(recorded);
    for (const QString &path : {runtimeSocketPath(dataFolder, runtimeFolder), dataSocketPath(dataFolder)}) {
        if (!path.isEmpty() && !candidates.contains(path))
            candidates.append(path);
    }
    return candidates;
}

HandOverClient::Reply HandOverClient::ask(const QString &dataFolder, const QString &runtimeFolder,
                                          const QByteArray &request, const QDeadlineTimer &deadline, bool retry)
{
    Reply reply;
    for (;;) {
        // Read again on every round: the app writes its record as it comes up.
        for (const QString &path : candidateSockets(dataFolder, runtimeFolder)) {
            const int fd = UnixSocket::connectTo(path);
            if (fd < 0)
                continue;
            reply.reached = true;
            reply.socketPath = path;
            reply.answer = UnixSocket::exchange(fd, request, maxAnswerLength, deadline);
            ::close(fd);
            return reply;
        }
        if (!retry || deadline.hasExpired())
            return reply;
        const timespec pause = {0, 20'000'000};
        ::nanosleep(&pause, nullptr);
    }
}
