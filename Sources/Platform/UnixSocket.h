#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

// Unix stream sockets at any path. An address holds at most 107 bytes of
// path, which a deep home or runtime folder easily passes; a longer path is
// reached through the folder's open descriptor (/proc/self/fd/N/name), so
// the socket stays where it belongs, under that folder's permissions.
// Plain system calls only: the command-line client uses this before any Qt
// application object exists.
class UnixSocket
{
public:
    // A listening socket at `path` that only this user may connect to, or -1
    // with `error` set. The descriptor is close-on-exec and non-blocking.
    static int listenAt(const QString &path, QString *error = nullptr);
    // A connected socket, or -1 (nobody listens there, or the path is not a socket).
    static int connectTo(const QString &path);

    // Sends `request` and reads one answer line of at most `maxAnswer` bytes
    // (newline included) before `deadline`. Empty when the peer closed,
    // sent something longer or did not answer in time. Closes nothing.
    static QByteArray exchange(int fd, const QByteArray &request, int maxAnswer, const QDeadlineTimer &deadline);

    // What an address can hold, terminating zero aside.
    static int maxDirectPathLength();
};
