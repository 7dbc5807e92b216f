#include "TestPipeWireSession.h"

#include "ProcessTie.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace std::chrono_literals;

TestPipeWireSession::TestPipeWireSession()
    : TestAudioServer(QStringList())
{
}

TestPipeWireSession::~TestPipeWireSession()
{
    stopPlayers();
    // The reverse of the start.
    for (auto *daemon : {&m_pulse, &m_sessionManager, &m_pipewire, &m_bus}) {
        if (*daemon) {
            (*daemon)->terminate();
            if (!(*daemon)->waitForFinished(5000)) {
                (*daemon)->kill();
                (*daemon)->waitForFinished(2000);
            }
            daemon->reset();
        }
    }
}

QString TestPipeWireSession::runtimeDir() const
{
    return m_dir.path() + QStringLiteral("/runtime");
}

QString TestPipeWireSession::serverString() const
{
    return QStringLiteral("unix:") + runtimeDir() + QStringLiteral("/pulse/native");
}

std::unique_ptr<QProcess> TestPipeWireSession::startDaemon(const QString &program, const QStringList &arguments,
                                                           const QString &log)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(m_env);
    process->setStandardOutputFile(m_dir.filePath(log));
    process->setStandardErrorFile(m_dir.filePath(log), QIODevice::Append);
    ProcessTie::toThisProcess(*process);
    process->start(program, arguments);
    if (!process->waitForStarted(5000))
        return nullptr;
    return process;
}

bool TestPipeWireSession::start()
{
    const QString runtime = runtimeDir();
    QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("HOME"), m_dir.path());
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
    m_env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.path() + QStringLiteral("/state"));
    m_env.remove(QStringLiteral("PULSE_SERVER"));
    m_env.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    m_env.remove(QStringLiteral("DISPLAY"));
    // WirePlumber needs a session bus; a bus of its own keeps parallel tests apart.
    const QString bus = m_dir.filePath(QStringLiteral("bus"));
    m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + bus);
    m_bus = startDaemon(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                         QStringLiteral("--address=unix:path=") + bus},
                        QStringLiteral("dbus.log"));
    if (!m_bus || !TestEnvironment::waitUntil([&] { return QFile::exists(bus); }))
        return false;
    m_pipewire = startDaemon(QStringLiteral("pipewire"), {}, QStringLiteral("pipewire.log"));
    if (!m_pipewire
        || !TestEnvironment::waitUntil([&] { return QFile::exists(runtime + QStringLiteral("/pipewire-0")); }))
        return false;
    m_sessionManager = startDaemon(QStringLiteral("wireplumber"), {}, QStringLiteral("wireplumber.log"));
    if (!m_sessionManager)
        return false;
    if (!startPulse())
        return false;
    // WirePlumber is at work once the server names its defaults (with no
    // device yet, pipewire-pulse's dummy output).
    return TestEnvironment::waitUntil([this] {
        const auto sink = pactl({QStringLiteral("get-default-sink")});
        return sink && !sink->trimmed().startsWith(QLatin1Char('@'));
    });
}

bool TestPipeWireSession::startPulse()
{
    m_pulse = startDaemon(QStringLiteral("pipewire-pulse"), {}, QStringLiteral("pipewire-pulse.log"));
    return m_pulse
        && TestEnvironment::waitUntil(
            [this] { return m_pulse->state() == QProcess::Running && pactl({QStringLiteral("info")}).has_value(); });
}

void TestPipeWireSession::kill()
{
    if (!m_pulse)
        return;
    m_pulse->kill();
    m_pulse->waitForFinished(5000);
    m_pulse.reset();
}

bool TestPipeWireSession::restartPulse()
{
    kill();
    return startPulse();
}

bool TestPipeWireSession::runTool(const QString &program, const QStringList &arguments, QByteArray *output) const
{
    QProcess process;
    process.setProcessEnvironment(m_env);
    process.start(program, arguments);
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

bool TestPipeWireSession::addDevice(const QString &name, const QString &description, const QString &mediaClass)
{
    // A null device of PipeWire's own that stays when pw-cli ends.
    const QString properties = QStringLiteral("{ factory.name=support.null-audio-sink node.name=%1 "
                                              "node.description=\"%2\" media.class=%3 object.linger=true "
                                              "audio.position=[ FL FR ] }")
                                   .arg(name, description, mediaClass);
    if (!runTool(QStringLiteral("pw-cli"), {QStringLiteral("create-node"), QStringLiteral("adapter"), properties}))
        return false;
    const bool isOutput = mediaClass == QLatin1String("Audio/Sink");
    return TestEnvironment::waitUntil([&] {
        const auto listed = pactl({QStringLiteral("list"), QStringLiteral("short"),
                                   isOutput ? QStringLiteral("sinks") : QStringLiteral("sources")});
        return listed && listed->contains(QLatin1Char('\t') + name + QLatin1Char('\t'));
    });
}

bool TestPipeWireSession::removeDevice(const QString &name)
{
    QByteArray dump;
    if (!runTool(QStringLiteral("pw-dump"), {}, &dump))
        return false;
    for (const QJsonValue &object : QJsonDocument::fromJson(dump).array()) {
        const QJsonObject properties = object[QStringLiteral("info")][QStringLiteral("props")].toObject();
        if (properties[QStringLiteral("node.name")].toString() == name)
            return runTool(QStringLiteral("pw-cli"),
                           {QStringLiteral("destroy"), QString::number(object[QStringLiteral("id")].toInt())});
    }
    return false;
}
