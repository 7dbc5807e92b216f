#include "HandOverClient.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <charconv>
#include <ctime>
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

std::vector<std::string> HandOverClient::candidateSockets(const std::string &dataFolder, const std::string &runtimeFolder)
{
    std::vector<std::string> candidates;
    const std::string recorded = recordedSocket(dataFolder);
    if (!recorded.empty())
        candidates.push_back(recorded);
    for (const std::string &path : {runtimeSocketPath(dataFolder, runtimeFolder), dataSocketPath(dataFolder)}) {
        if (!path.empty() && std::find(candidates.begin(), candidates.end(), path) == candidates.end())
            candidates.push_back(path);
    }
    return candidates;
}

HandOverClient::Reply HandOverClient::ask(const std::string &dataFolder, const std::string &runtimeFolder,
                                          std::string_view request, UnixSocket::Deadline deadline, bool retry)
{
    Reply reply;
    for (;;) {
        // Read again on every round: the app writes its record as it comes up.
        for (const std::string &path : candidateSockets(dataFolder, runtimeFolder)) {
            const int fd = UnixSocket::connectTo(path);
            if (fd < 0)
                continue;
            reply.reached = true;
            reply.socketPath = path;
            reply.answer = UnixSocket::exchange(fd, request, maxAnswerLength, deadline);
            ::close(fd);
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
    std::string absolute;
    if (path.empty() || path.front() != '/') {
        char here[4096];
        if (::getcwd(here, sizeof here))
            absolute = here;
        absolute += '/';
    }
    absolute.append(path);

    std::vector<std::string_view> parts;
    const std::string_view whole = absolute;
    std::size_t start = 0;
    while (start <= whole.size()) {
        const std::size_t end = std::min(whole.find('/', start), whole.size());
        const std::string_view part = whole.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string clean;
    for (const std::string_view part : parts)
        clean.append("/").append(part);
    return clean.empty() ? std::string("/") : clean;
}
