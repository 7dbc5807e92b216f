#include "HandOverClient.h"

#include "DataFolderLocation.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <charconv>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string joined(const std::string &folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path.append(name);
}

// The runtime socket's name depends on the data folder, so apps on two data
// folders never meet in one runtime folder.
std::string folderKey(const std::string &dataFolder)
{
    const std::string clean = HandOverClient::cleanAbsolutePath(dataFolder);
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, clean.size(), reinterpret_cast<const std::uint8_t *>(clean.data()));
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest = {};
    sha256_digest(&context, digest.size(), digest.data());
    static constexpr char hex[] = "0123456789abcdef";
    std::string key;
    for (std::size_t i = 0; i < 12; ++i) {
        key += hex[digest[i] >> 4];
        key += hex[digest[i] & 0xf];
    }
    return key;
}

// The first line of the data folder's record, when it names an absolute path.
std::string recordedSocket(const std::string &dataFolder)
{
    const int fd = ::open(HandOverClient::recordPath(dataFolder).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string content;
    char buffer[4096];
    while (content.size() < sizeof buffer && content.find('\n') == std::string::npos) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer - content.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        content.append(buffer, std::size_t(got));
    }
    ::close(fd);
    content = content.substr(0, content.find('\n'));
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (!content.empty() && isSpace(content.back()))
        content.pop_back();
    content.erase(content.begin(), std::find_if_not(content.begin(), content.end(), isSpace));
    return !content.empty() && content.front() == '/' ? content : std::string();
}

} // namespace

std::string HandOverClient::showAnswer(long long pid, std::string_view display)
{
    std::string shownDisplay(display);
    // One word, so the answer stays one line of known fields.
    if (shownDisplay.empty() || shownDisplay.find_first_of(" \n") != std::string::npos || shownDisplay.size() > 100)
        shownDisplay = "-";
    return "shown " + std::to_string(pid) + ' ' + shownDisplay + '\n';
}

std::optional<HandOverClient::Shown> HandOverClient::parseShowAnswer(std::string_view answer)
{
    if (answer.empty() || answer.back() != '\n')
        return std::nullopt;
    answer.remove_suffix(1);
    const std::size_t first = answer.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : answer.find(' ', first + 1);
    if (second == std::string_view::npos || answer.find(' ', second + 1) != std::string_view::npos
        || answer.substr(0, first) != "shown")
        return std::nullopt;
    const std::string_view pid = answer.substr(first + 1, second - first - 1);
    Shown shown;
    const auto [end, error] = std::from_chars(pid.data(), pid.data() + pid.size(), shown.pid);
    if (error != std::errc() || end != pid.data() + pid.size() || shown.pid <= 0)
        return std::nullopt;
    const std::string_view display = answer.substr(second + 1);
    if (display != "-")
        shown.display = std::string(display);
    return shown;
}

std::string HandOverClient::privateRuntimeFolder(const std::string &candidate)
{
    if (candidate.empty() || candidate.front() != '/')
        return {};
    struct stat info = {};
    if (::stat(candidate.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return {};
    return cleanAbsolutePath(candidate);
}

std::string HandOverClient::loginRuntimeFolder()
{
    return privateRuntimeFolder("/run/user/" + std::to_string(::geteuid()));
}

std::vector<std::string> HandOverClient::runtimeFolders(const std::string &fromEnvironment)
{
    std::vector<std::string> folders;
    for (const std::string &folder : {privateRuntimeFolder(fromEnvironment), loginRuntimeFolder()}) {
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

std::string HandOverClient::runtimeSocketPath(const std::string &dataFolder, const std::string &runtimeFolder)
{
    if (runtimeFolder.empty())
        return {};
    return joined(runtimeFolder, "kelvrin-" + folderKey(dataFolder) + ".socket");
}

std::string HandOverClient::dataSocketPath(const std::string &dataFolder)
{
    return joined(dataFolder, "kelvrin.socket");
}

std::string HandOverClient::recordPath(const std::string &dataFolder)
{
    return joined(dataFolder, "kelvrin.socket-path");
}

std::vector<std::string> HandOverClient::candidateSockets(const std::string &dataFolder,
                                                          const std::vector<std::string> &runtimeFolders)
{
    std::vector<std::string> candidates;
    const auto add = [&](const std::string &path) {
        if (!path.empty() && std::find(candidates.begin(), candidates.end(), path) == candidates.end())
            candidates.push_back(path);
    };
    add(recordedSocket(dataFolder));
    for (const std::string &folder : runtimeFolders)
        add(runtimeSocketPath(dataFolder, folder));
    add(dataSocketPath(dataFolder));
    return candidates;
}

namespace {

// A connection to the socket at the path when this user serves it; fd -1
// otherwise, with a socket of another account added to `refused`.
HandOverClient::Connection connectToOwn(const std::string &path, std::vector<HandOverClient::Refused> *refused)
{
    HandOverClient::Connection connection;
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return connection;
    const int fd = UnixSocket::connectTo(path);
    if (fd < 0)
        return connection;
    // Whoever can write where the path leads (a record, a folder) could put a
    // socket of their own there: only this user's app is told anything.
    UnixSocket::Peer peer;
    if (!UnixSocket::peerOf(fd, &peer) || peer.uid != ::geteuid()) {
        ::close(fd);
        if (refused
            && std::none_of(refused->begin(), refused->end(), [&](const auto &each) { return each.socketPath == path; }))
            refused->push_back({path, peer.uid});
        return connection;
    }
    connection.fd = fd;
    connection.socketPath = path;
    connection.pid = peer.pid;
    connection.device = info.st_dev;
    connection.inode = info.st_ino;
    return connection;
}

} // namespace

HandOverClient::Connection HandOverClient::connectToApp(const std::string &dataFolder,
                                                        const std::vector<std::string> &runtimeFolders,
                                                        std::vector<Refused> *refused)
{
    for (const std::string &path : candidateSockets(dataFolder, runtimeFolders)) {
        Connection connection = connectToOwn(path, refused);
        if (connection.fd >= 0)
            return connection;
    }
    return {};
}

std::vector<HandOverClient::Connection> HandOverClient::connectToEveryApp(const std::vector<std::string> &runtimeFolders,
                                                                          const std::vector<Connection> &reached,
                                                                          std::vector<Refused> *refused)
{
    std::vector<Connection> connections;
    const auto known = [&](const Connection &connection) {
        const auto same = [&](const Connection &other) {
            return other.device == connection.device && other.inode == connection.inode;
        };
        return std::any_of(reached.begin(), reached.end(), same)
            || std::any_of(connections.begin(), connections.end(), same);
    };
    for (const std::string &folder : runtimeFolders) {
        DIR *listing = ::opendir(folder.c_str());
        if (!listing)
            continue;
        std::vector<std::string> names;
        while (const dirent *entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (name.size() > 15 && name.substr(0, 8) == "kelvrin-" && name.substr(name.size() - 7) == ".socket")
                names.emplace_back(name);
        }
        ::closedir(listing);
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            Connection connection = connectToOwn(folder + '/' + name, refused);
            if (connection.fd < 0)
                continue;
            // One app may be reached by more than one name (its socket, and a
            // link to it in the login session's folder).
            if (known(connection)) {
                ::close(connection.fd);
                continue;
            }
            connections.push_back(std::move(connection));
        }
    }
    return connections;
}

HandOverClient::Reply HandOverClient::ask(const std::string &dataFolder, const std::vector<std::string> &runtimeFolders,
                                          std::string_view request, UnixSocket::Deadline deadline, bool retry)
{
    Reply reply;
    for (;;) {
        // Read again on every round: the app writes its record as it comes up.
        const Connection connection = connectToApp(dataFolder, runtimeFolders, &reply.refused);
        if (connection.fd >= 0) {
            reply.reached = true;
            reply.socketPath = connection.socketPath;
            reply.answer = UnixSocket::exchange(connection.fd, request, maxAnswerLength, deadline);
            ::close(connection.fd);
            return reply;
        }
        if (!retry || std::chrono::steady_clock::now() >= deadline)
            return reply;
        const timespec pause = {0, 20'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

std::string HandOverClient::cleanAbsolutePath(std::string_view path)
{
    return DataFolderLocation::cleanAbsolutePath(path);
}
