#include "UnixSocket.h"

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
int withAddress(const std::string &path, Use use)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() <= std::size_t(UnixSocket::maxDirectPathLength())) {
        std::memcpy(address.sun_path, path.data(), path.size());
        return use(address);
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return -1;
    const std::string viaFolder = "/proc/self/fd/" + std::to_string(folderFd) + path.substr(slash);
    int result = -1;
    if (viaFolder.size() <= std::size_t(UnixSocket::maxDirectPathLength())) {
        std::memcpy(address.sun_path, viaFolder.data(), viaFolder.size());
        result = use(address);
    } else {
        errno = ENAMETOOLONG;
    }
    const int saved = errno;
    ::close(folderFd);
    errno = saved;
    return result;
}

std::string describeErrno(const char *step)
{
    return std::string(step) + ": " + std::strerror(errno);
}

} // namespace

int UnixSocket::maxDirectPathLength()
{
    return int(sizeof(sockaddr_un::sun_path)) - 1;
}

int UnixSocket::listenAt(const std::string &path, std::string *error)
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
    if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 16) != 0) {
        if (error)
            *error = describeErrno("listen");
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    return fd;
}

int UnixSocket::connectTo(const std::string &path)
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

namespace {

// Waits until the socket is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, UnixSocket::Deadline deadline)
{
    pollfd entry = {fd, events, 0};
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        const int ready = ::poll(&entry, 1, int(std::min<long long>(left, 60'000)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

std::string UnixSocket::exchange(int fd, std::string_view request, std::size_t maxAnswer, Deadline deadline)
{
    if (!sendAll(fd, request, deadline))
        return {};
    return readLine(fd, maxAnswer, deadline);
}

bool UnixSocket::sendAll(int fd, std::string_view request, Deadline deadline)
{
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t wrote = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (wrote > 0) {
            sent += std::size_t(wrote);
        } else if (wrote < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

std::string UnixSocket::readLine(int fd, std::size_t maxAnswer, Deadline deadline)
{
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::string answer;
    char buffer[256];
    while (answer.empty() || answer.back() != '\n') {
        if (answer.size() >= maxAnswer)
            return {};
        const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, maxAnswer - answer.size()), 0);
        if (got > 0) {
            answer.append(buffer, std::size_t(got));
            // Only one line is the answer: what follows it is not.
            const std::size_t end = answer.find('\n');
            if (end != std::string::npos)
                answer.resize(end + 1);
        } else if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(fd, POLLIN, deadline))
                return {};
        } else {
            return {};
        }
    }
    return answer;
}

bool UnixSocket::peerOf(int fd, Peer *peer)
{
    ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return false;
    peer->pid = credentials.pid;
    peer->uid = credentials.uid;
    return true;
}
