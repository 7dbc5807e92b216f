#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// Unix stream sockets at any path. An address holds at most 107 bytes of
// path, which a deep home or runtime folder easily passes; a longer path is
// reached through the folder's open descriptor (/proc/self/fd/N/name), so
// the socket stays where it belongs, under that folder's permissions.
// Plain C++ and system calls only: the command-line client, which links no
// Qt library, uses it too. Paths are in the file system's own encoding.
class UnixSocket
{
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // A listening socket at `path` that only this user may connect to, or -1
    // with `error` set. The descriptor is close-on-exec and non-blocking.
    static int listenAt(const std::string &path, std::string *error = nullptr);
    // A connected socket, or -1 (nobody listens there, or the path is not a socket).
    static int connectTo(const std::string &path);

    // Sends `request` and reads one answer line of at most `maxAnswer` bytes
    // (newline included) before `deadline`. Empty when the peer closed,
    // sent something longer or did not answer in time. Closes nothing.
    static std::string exchange(int fd, std::string_view request, std::size_t maxAnswer, Deadline deadline);
    // The two halves of exchange(), for asking several peers at once.
    static bool sendAll(int fd, std::string_view request, Deadline deadline);
    static std::string readLine(int fd, std::size_t maxAnswer, Deadline deadline);

    // Who is at the other end of a connected socket, as the kernel recorded
    // it when the connection was made: false when it cannot say.
    struct Peer
    {
        long long pid = 0;
        unsigned uid = 0;
    };
    static bool peerOf(int fd, Peer *peer);

    // What an address can hold, terminating zero aside.
    static int maxDirectPathLength();
};
