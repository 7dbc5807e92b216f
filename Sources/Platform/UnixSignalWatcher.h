#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

// Turns process signals into a Qt signal on the main thread. The handler only
// writes the signal number into a pipe; everything else happens in the event
// loop, where it is safe to sync settings and close the database.
//
// Only the first request is forwarded. A logout sends the same request more
// than once at the same moment (the session's manager signals every process
// with SIGTERM and then SIGHUP, and the run command forwards its own copy):
// within a short grace after the first, a signal from another sender or of
// another kind is taken as part of that request and dropped, so the quit runs
// to its end. The process that started this one (the run command, which
// passes on what it gets) is told apart: a kind of request that already came
// from elsewhere is a copy whenever it passes it on, as a loaded machine may
// get to that long after the grace. The same request again (the user's second
// Ctrl+C while a teardown hangs, also through the run command), or any other
// request after the grace, ends the process with the signal's default action.
class UnixSignalWatcher : public QObject
{
    Q_OBJECT

public:
    // How long copies of the first request are dropped.
    static constexpr int duplicateGraceMs = 2000;

    // Catches the signals from here on, before any Qt object exists: a
    // request that arrives while the app starts is kept for the watcher.
    // The parent process at this point is taken as the starter.
    // Also undoes what a starting shell may have set up (bash starts
    // background jobs with SIGINT ignored); any other signal the starter
    // ignores (nohup's SIGHUP) stays ignored and is not watched. Once per
    // process.
    static bool catchEarly(std::initializer_list<int> signalNumbers);

    // Forwards the signals that catchEarly() took, or takes these now.
    explicit UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

    bool isValid() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void signalReceived(int signalNumber);

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
};
