#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A session bus of its own for one test: a dbus-daemon that starts no real
// service, can list names as startable (their start command fails), and can
// be stopped dead and resumed, as a hung bus daemon is.
class PrivateSessionBus
{
public:
    // Names the bus says it can start, given before start().
    explicit PrivateSessionBus(const QStringList &activatable = {});
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // False (with the reason) when the daemon did not start.
    bool start(QString *reason = nullptr);
    QString address() const { return m_address; }
    // A new connection of the test's own, under a name unique to this bus.
    QDBusConnection connect(const QString &name);

    // SIGSTOP and SIGCONT: the daemon keeps its sockets but answers nothing
    // until resumed. The destructor resumes it.
    void freeze();
    void thaw();

private:
    QStringList m_activatable;
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
    bool m_frozen = false;
};
