#pragma once

#include "UnixSocket.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a start reaches the app that already runs on its data folder: where
// that app may listen, and one request with its one-line answer. The
// requests are "show" (a second start: bring the overlay forward) and
// "action NAME" (a hot-key action named on the command line). Plain C++ and
// system calls only: the command-line action links no Qt library, and the
// app finds its own socket through the same code. Paths are in the file
// system's own encoding.
class HandOverClient
{
public:
    // The longest request line the app reads, newline included.
    static constexpr std::size_t maxRequestLength = 64;
    static constexpr std::size_t maxAnswerLength = 256;

    static std::string showRequest() { return "show\n"; }
    static std::string actionRequest(std::string_view name) { return "action " + std::string(name) + '\n'; }
    static std::string actionDone() { return "done\n"; }
    // "shown <pid> <display>\n"; the display is "-" when the app has none.
    static std::string showAnswer(long long pid, std::string_view display);

    struct Shown
    {
        long long pid = 0;
        std::string display;
    };
    // The parts of a show answer, or nothing when the answer is not one.
    static std::optional<Shown> parseShowAnswer(std::string_view answer);

    // The runtime folder when it is private to this user: owned by them and
    // closed to everyone else. Empty otherwise.
    static std::string privateRuntimeFolder(const std::string &candidate);
    // The runtime folder the login session keeps for this user
    // (/run/user/UID) when it is private to them; empty otherwise. An app
    // started outside the desktop's session (su, cron, a runtime folder of
    // its own) is still found there.
    static std::string loginRuntimeFolder();
    // The runtime folders an app of this user may be reached through: the
    // environment's private one, then the login session's when that is
    // another.
    static std::vector<std::string> runtimeFolders(const std::string &fromEnvironment);

    // The socket in a private runtime folder (empty without one), in the
    // data folder, and the data folder's record of the one listened on.
    static std::string runtimeSocketPath(const std::string &dataFolder, const std::string &runtimeFolder);
    static std::string dataSocketPath(const std::string &dataFolder);
    static std::string recordPath(const std::string &dataFolder);
    // Where the app on that data folder may listen, the recorded one first.
    static std::vector<std::string> candidateSockets(const std::string &dataFolder,
                                                     const std::vector<std::string> &runtimeFolders);

    // A socket that took the connection but is served by another account:
    // nothing is sent to it.
    struct Refused
    {
        std::string socketPath;
        unsigned uid = 0;
    };
    // A connection to an app of this user.
    struct Connection
    {
        int fd = -1;
        std::string socketPath;
        long long pid = 0;
        // The socket file reached (through any link to it): one per app.
        unsigned long long device = 0;
        unsigned long long inode = 0;
    };
    // Connects to the app on the data folder through the first candidate
    // served by this user; fd -1 when none is. Sockets of other accounts are
    // added to `refused`.
    static Connection connectToApp(const std::string &dataFolder, const std::vector<std::string> &runtimeFolders,
                                   std::vector<Refused> *refused);
    // Connects to every app of this user that listens in the runtime folders,
    // once each, leaving out those already `reached`.
    static std::vector<Connection> connectToEveryApp(const std::vector<std::string> &runtimeFolders,
                                                     const std::vector<Connection> &reached, std::vector<Refused> *refused);

    struct Reply
    {
        bool reached = false;   // a socket of this user took the connection
        std::string socketPath; // the one that did
        std::string answer;     // its answer line, empty when none came in time
        std::vector<Refused> refused;
    };
    // Sends the request to the app on the data folder. With `retry`, keeps
    // trying until the deadline (an app that is still setting up its socket);
    // otherwise each candidate is tried once.
    static Reply ask(const std::string &dataFolder, const std::vector<std::string> &runtimeFolders,
                     std::string_view request, UnixSocket::Deadline deadline, bool retry);

    // `path` made absolute against the working folder, with "." and ".."
    // resolved and repeated or trailing slashes dropped, as QDir::cleanPath
    // writes it. Nothing on the disk is consulted.
    static std::string cleanAbsolutePath(std::string_view path);
};
