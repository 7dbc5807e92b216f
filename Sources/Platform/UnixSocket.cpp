#include "UnixSocket.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Runs `use` with an address for `path`: the path itself when it fits, else
// the path through an open descriptor of its folder, which is closed again
// once `use` has returned (a bound or connected socket no longer needs it).
template<typename Use>
int withAddress(const QString &path, Use use)
{
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (encoded.size() <= UnixSocket::maxDirectPathLength()) {
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        return use(address);
    }
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const int folderFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return -1;
    const QByteArray viaFolder = "/proc/self/fd/" + QByteArray::number(folderFd) + '/' + QFile::encodeName(info.fileName());
    int result = -1;
    if (viaFolder.size() <= UnixSocket::maxDirectPathLength()) {
        std::memcpy(address.sun_path, viaFolder.constData(), size_t(viaFolder.size()));
        result = use(address);
    } else {
        errno = ENAMETOOLONG;
    }
    const int saved = errno;
    ::close(folderFd);
    errno = saved;
    return result;
}

QString describeErrno(const char *step)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

int UnixSocket::maxDirectPathLength()
{
    return int(sizeof(sockaddr_un::sun_path)) - 1;
}

int UnixSocket::listenAt(const QString &path, QString *error)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (error)
            *error = describeErrno("socket");
        return -1;
    }
    const int bound = withAddress(path, [fd](const sockaddr_un &address) {
        return ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    });
    if (bound != 0) {
        if (error)
            *error = describeErrno("bind");
        ::close(fd);
        return -1;
    }
    // Nobody can connect before listen(): narrowing the file here leaves no
    // moment in which another user could.
    if (::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 16) != 0) {
        if (error)
            *error = describeErrno("listen");
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        return -1;
    }
    return fd;
}

int UnixSocket::connectTo(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int connected = withAddress(path, [fd](const sockaddr_un &address) {
        int result = -1;
        do
            result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        while (result != 0 && errno == EINTR);
        return result;
    });
    if (connected != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray UnixSocket::exchange(int fd, const QByteArray &request, int maxAnswer, const QDeadlineTimer &deadline)
{
    auto waitFor = [&](short events) {
        pollfd entry = {fd, events, 0};
        for (;;) {
            const qint64 left = deadline.remainingTime();
            if (left == 0)
                return false;
            const int ready = ::poll(&entry, 1, left < 0 ? -1 : int(std::min<qint64>(left, 60'000)));
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
    };
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t wrote = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (wrote > 0) {
            sent += wrote;
        } else if (wrote < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(POLLOUT))
                return {};
        } else {
            return {};
        }
    }
    QByteArray answer;
    char buffer[256];
    while (!answer.endsWith('\n')) {
        if (answer.size() >= maxAnswer)
            return {};
        const ssize_t got = ::recv(fd, buffer, std::min<size_t>(sizeof buffer, size_t(maxAnswer - answer.size())), 0);
        if (got > 0) {
            answer.append(buffer, got);
            // Only one line is the answer: what follows it is not.
            const qsizetype end = answer.indexOf('\n');
            if (end >= 0)
                answer.truncate(end + 1);
        } else if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(POLLIN))
                return {};
        } else {
            return {};
        }
    }
    return answer;
}
