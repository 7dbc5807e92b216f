#pragma once

#include <QByteArrayList>

#include <functional>

// Restarts the app in place: the same process (pid, arguments, environment)
// runs its own binary again from the start, so whatever started it (a
// terminal, a session manager, a stand-in beside it) keeps its child. Settings
// are flushed first and every descriptor is closed by the exec, so the new
// image opens the display, the audio server, the bus and the store afresh and
// takes over its own instance lock. A failed exec changes nothing.
class AppRelaunch
{
public:
    AppRelaunch() = delete;

    // Runs the program image with these arguments; returns only on failure.
    using Exec = std::function<int(const QByteArray &program, const QByteArrayList &arguments)>;

    // The arguments the process was started with (argv[0] first).
    static QByteArrayList ownArguments();
    // False when the exec failed; on success it never returns.
    static bool hardRelaunch(const Exec &exec = {});
    // Marks every open descriptor above stderr close-on-exec.
    static void closeDescriptorsOnExec();
};
