#include "DesktopSession.h"

#include "ProcessTie.h"
#include "TestEnvironment.h"
#include "XAuthority.h"

#include <QDir>

#include <csignal>
#include <poll.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Variables of the caller's own session that would lead a program away from this desktop.
bool belongsToCallersSession(const QString &name)
{
    static const QStringList names = {
        QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("XAUTHORITY"),
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("AT_SPI_BUS_ADDRESS"),
        QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("PULSE_SERVER"), QStringLiteral("PULSE_SINK"),
        QStringLiteral("PULSE_SOURCE"), QStringLiteral("GNOME_KEYRING_CONTROL"), QStringLiteral("SSH_AUTH_SOCK"),
        QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_DATA_HOME"), QStringLiteral("XDG_CACHE_HOME"),
        QStringLiteral("XDG_STATE_HOME"), QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("QT_LOGGING_RULES"),
        QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("COACHING_PROFILE_SIGNING_SECRET"), QStringLiteral("TMPDIR"),
    };
    return names.contains(name) || name.startsWith(QLatin1String("KELVRIN_"));
}

} // namespace

DesktopSession::DesktopSession()
    : m_root(QDir::tempPath() + QStringLiteral("/kelvrin-desktop-XXXXXX"))
{
}

DesktopSession::~DesktopSession()
{
    if (m_bus)
        stopGroup(*m_bus, 3000);
    if (m_windowManager)
        stopGroup(*m_windowManager, 3000);
    if (m_display)
        stopGroup(*m_display, 3000);
}

QString DesktopSession::temporaryFolder() const
{
    return m_root.path() + QStringLiteral("/tmp");
}

void DesktopSession::startInOwnGroup(QProcess &process, const QString &program, const QStringList &arguments)
{
    ProcessTie::toThisProcess(process, [] { ::setsid(); });
    process.start(program, arguments);
}

void DesktopSession::stopGroup(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const qint64 group = process.processId();
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        ::kill(-pid_t(group), SIGKILL);
        process.waitForFinished(3000);
    }
    // What the process left behind in its group (activated services, helpers).
    ::kill(-pid_t(group), SIGKILL);
}

std::optional<QByteArray> DesktopSession::run(const QString &program, const QStringList &arguments, int timeoutMs) const
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

bool DesktopSession::start(QString *reason, bool withDisplay)
{
    if (!m_root.isValid()) {
        *reason = QStringLiteral("no temporary folder");
        return false;
    }
    const QString root = m_root.path();
    for (const char *folder : {"home", "runtime", "tmp"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QProcessEnvironment caller = QProcessEnvironment::systemEnvironment();
    for (const QString &name : caller.keys()) {
        if (!belongsToCallersSession(name))
            m_environment.insert(name, caller.value(name));
    }
    m_environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    m_environment.insert(QStringLiteral("TMPDIR"), temporaryFolder());
    m_environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));

    if (withDisplay && !startDisplay()) {
        *reason = QStringLiteral("Xvfb did not start");
        return false;
    }
    if (withDisplay && !startWindowManager()) {
        *reason = QStringLiteral("openbox did not manage the display");
        return false;
    }
    if (!startBus()) {
        *reason = QStringLiteral("the session bus did not start");
        return false;
    }
    // What a screen reader does when it starts: toolkits then serve their
    // accessible objects on the accessibility bus (started here on demand).
    const auto enabled = run(QStringLiteral("dbus-send"),
                             {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                              QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                              QStringLiteral("org.freedesktop.DBus.Properties.Set"), QStringLiteral("string:org.a11y.Status"),
                              QStringLiteral("string:IsEnabled"), QStringLiteral("variant:boolean:true")});
    if (!enabled) {
        *reason = QStringLiteral("the accessibility bus did not start (at-spi2-core)");
        return false;
    }
    return true;
}

bool DesktopSession::startWindowManager()
{
    m_windowManager = std::make_unique<QProcess>();
    m_windowManager->setProcessEnvironment(m_environment);
    m_windowManager->setStandardOutputFile(QProcess::nullDevice());
    m_windowManager->setStandardErrorFile(QProcess::nullDevice());
    startInOwnGroup(*m_windowManager, QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    const bool managed = TestEnvironment::waitUntil(
        [&] {
            const auto property = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            return property && property->contains("window id");
        },
        20s);
    return managed;
}

bool DesktopSession::startDisplay()
{
    // Xvfb writes the display number to the descriptor it is given once it
    // accepts connections; it picks a number no other server holds.
    // Only the test's own programs get in, as on a desktop.
    const QString authority = m_root.path() + QStringLiteral("/Xauthority");
    if (!XAuthority::write(authority))
        return false;
    m_environment.insert(QStringLiteral("XAUTHORITY"), authority);
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    m_display = std::make_unique<QProcess>();
    m_display->setStandardOutputFile(QProcess::nullDevice());
    m_display->setStandardErrorFile(QProcess::nullDevice());
    startInOwnGroup(*m_display, QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-auth"), authority,
                     QStringLiteral("-noreset"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1600x1000x24")});
    ::close(fds[1]);
    QByteArray written;
    pollfd readable{fds[0], POLLIN, 0};
    while (!written.endsWith('\n') && ::poll(&readable, 1, 20000) > 0) {
        char buffer[16];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        written.append(buffer, got);
    }
    ::close(fds[0]);
    if (written.trimmed().isEmpty())
        return false;
    m_environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(written.trimmed()));
    return true;
}

bool DesktopSession::startBus()
{
    // The bus starts the services it activates (the accessibility bus) with
    // its own environment, which names this display.
    m_bus = std::make_unique<QProcess>();
    m_bus->setProcessEnvironment(m_environment);
    // Its address comes on standard output; its log, and that of what it
    // starts, goes to a file rather than to the runner's output.
    m_bus->setStandardErrorFile(m_root.filePath(QStringLiteral("bus.log")));
    startInOwnGroup(*m_bus, QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!TestEnvironment::waitUntil([&] { return m_bus->canReadLine() || m_bus->state() == QProcess::NotRunning; }, 20s)
        || !m_bus->canReadLine())
        return false;
    const QString address = QString::fromUtf8(m_bus->readLine()).trimmed();
    if (address.isEmpty())
        return false;
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    return true;
}
