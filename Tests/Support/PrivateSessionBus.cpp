#include "PrivateSessionBus.h"

#include "ProcessTie.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <signal.h>

namespace {

bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

PrivateSessionBus::PrivateSessionBus(const QStringList &activatable)
    : m_activatable(activatable)
{
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    thaw();
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

bool PrivateSessionBus::start(QString *reason)
{
    const auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!m_folder.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString services = m_folder.filePath(QStringLiteral("services"));
    if (!QDir().mkpath(services))
        return fail(QStringLiteral("cannot make the services folder"));
    for (const QString &name : std::as_const(m_activatable)) {
        if (!writeFile(services + QLatin1Char('/') + name + QStringLiteral(".service"),
                       QStringLiteral("[D-BUS Service]\nName=%1\nExec=/bin/false\n").arg(name)))
            return fail(QStringLiteral("cannot write the service file of ") + name);
    }
    const QString configuration = m_folder.filePath(QStringLiteral("bus.conf"));
    if (!writeFile(configuration, QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                                      .arg(m_folder.path(), services)))
        return fail(QStringLiteral("cannot write the bus configuration"));

    ProcessTie::toThisProcess(m_daemon);
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + configuration,
                                                   QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                                   QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10'000))
        return fail(QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString());
    if (!TestEnvironment::waitUntil([&] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; },
                                    std::chrono::seconds(20))
        || !m_daemon.canReadLine())
        return fail(QStringLiteral("dbus-daemon gave no address: ")
                    + QString::fromLocal8Bit(m_daemon.readAllStandardError()));
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return true;
}

QDBusConnection PrivateSessionBus::connect(const QString &name)
{
    const QString unique = name + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128);
    m_connections.append(unique);
    return QDBusConnection::connectToBus(m_address, unique);
}

void PrivateSessionBus::freeze()
{
    if (m_daemon.state() == QProcess::NotRunning || m_frozen)
        return;
    ::kill(pid_t(m_daemon.processId()), SIGSTOP);
    m_frozen = true;
}

void PrivateSessionBus::thaw()
{
    if (!m_frozen)
        return;
    ::kill(pid_t(m_daemon.processId()), SIGCONT);
    m_frozen = false;
}
