#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A desktop of the test's own, as a user with a screen reader has one: an
// Xvfb display managed by openbox and a session bus whose accessibility bus
// is switched on. Nothing is shared with other tests running beside it: the
// display, the bus, the home, runtime and temporary folders are private, so
// an audio server or keyring started there is private too. Everything started
// here is stopped on destruction.
class DesktopSession
{
public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;

    // False, with the reason, when a piece could not start. Without a
    // display, a program started here finds none (a machine without a
    // desktop, whose user has a screen reader's bus all the same).
    bool start(QString *reason, bool withDisplay = true);

    // The environment of a program started on this desktop: none of the
    // caller's session (bus, display, audio server, app settings) leaks in.
    QProcessEnvironment environment() const { return m_environment; }
    QString root() const { return m_root.path(); }
    // The folder TMPDIR points at.
    QString temporaryFolder() const;

    // Runs a program on this desktop; its standard output when it exited 0.
    std::optional<QByteArray> run(const QString &program, const QStringList &arguments,
                                  int timeoutMs = 20000) const;
    bool xdotool(const QStringList &arguments) const { return run(QStringLiteral("xdotool"), arguments).has_value(); }

    // Starts a process in a process group of its own on this desktop, so that
    // stopping the group also stops what it started.
    static void startInOwnGroup(QProcess &process, const QString &program, const QStringList &arguments);
    // SIGTERM to the process, then its whole group killed if it has not ended in time.
    static void stopGroup(QProcess &process, int graceMs);

private:
    bool startDisplay();
    bool startWindowManager();
    bool startBus();

    QTemporaryDir m_root;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_display;
    std::unique_ptr<QProcess> m_windowManager;
    std::unique_ptr<QProcess> m_bus;
};
