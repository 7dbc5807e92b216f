#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <optional>

// How a start reaches the app that already runs on its data folder: where
// that app may listen, and one request with its one-line answer. The
// requests are "show" (a second start: bring the overlay forward) and
// "action NAME" (a hot-key action named on the command line). Plain system
// calls only, so the command-line action needs no Qt application object.
class HandOverClient
{
public:
    // The longest request line the app reads, newline included.
    static constexpr int maxRequestLength = 64;
    static constexpr int maxAnswerLength = 256;

    static QByteArray showRequest() { return QByteArrayLiteral("show\n"); }
    static QByteArray actionRequest(const QString &name) { return "action " + name.toLatin1() + '\n'; }
    static QByteArray actionDone() { return QByteArrayLiteral("done\n"); }
    // "shown <pid> <display>\n"; the display is "-" when the app has none.
    static QByteArray showAnswer(qint64 pid, const QString &display);

    struct Shown
    {
        qint64 pid = 0;
        QString display;
    };
    // The parts of a show answer, or nothing when the answer is not one.
    static std::optional<Shown> parseShowAnswer(const QByteArray &answer);

    // The runtime folder when it is private to this user: owned by them and
    // closed to everyone else. Empty otherwise.
    static QString privateRuntimeFolder(const QString &candidate);

    // The socket in the private runtime folder (empty without one), in the
    // data folder, and the data folder's record of the one listened on.
    static QString runtimeSocketPath(const QString &dataFolder, const QString &runtimeFolder);
    static QString dataSocketPath(const QString &dataFolder);
    static QString recordPath(const QString &dataFolder);
    // Where the app on that data folder may listen, the recorded one first.
    static QStringList candidateSockets(const QString &dataFolder, const QString &runtimeFolder);

    struct Reply
    {
        bool reached = false; // a socket took the connection
        QString socketPath;   // the one that did
        QByteArray answer;    // its answer line, empty when none came in time
    };
    // Sends the request to the first candidate that takes a connection. With
    // `retry`, keeps trying until the deadline (an app that is still setting
    // up its socket); otherwise each candidate is tried once.
    static Reply ask(const QString &dataFolder, const QString &runtimeFolder, const QByteArray &request,
                     const QDeadlineTimer &deadline, bool retry);
};
