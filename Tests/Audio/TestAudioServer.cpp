#include "TestAudioServer.h"

#include "ProcessTie.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <csignal>
#include <numbers>

QStringList TestAudioServer::standardModules()
{
    return {
        QStringLiteral("module-null-sink sink_name=speakers sink_properties=device.description=Speakers"),
        QStringLiteral("module-null-sink sink_name=mic_in sink_properties=device.description=MicFeed"),
        QStringLiteral("module-remap-source master=mic_in.monitor source_name=mic "
                       "source_properties=device.description=TestMicrophone"),
    };
}

TestAudioServer::TestAudioServer(const QStringList &modules)
    : m_dir(QDir::tempPath() + QStringLiteral("/kelvrin-pa-XXXXXX"))
    , m_modules(modules)
{
}

TestAudioServer::~TestAudioServer()
{
    stopPlayers();
    TestAudioServer::kill();
}

void TestAudioServer::stopPlayers()
{
    for (auto &player : m_players) {
        player->kill();
        player->waitForFinished(2000);
    }
    m_players.clear();
}

QString TestAudioServer::serverString() const
{
    return QStringLiteral("unix:") + m_dir.path() + QStringLiteral("/native");
}

bool TestAudioServer::start()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(m_dir.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
    env.remove(QStringLiteral("PULSE_SERVER"));
    // Off the session bus: the test command's own server holds the bus name there.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    QStringList args{QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                     QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                     QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error"),
                     QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_dir.path()
                         + QStringLiteral("/native")};
    for (const QString &module : m_modules)
        args << QStringLiteral("--load=") + module;
    m_server = std::make_unique<QProcess>();
    m_server->setProcessEnvironment(env);
    // Its log goes to a file beside its socket, never to the runner's output.
    m_server->setStandardOutputFile(m_dir.filePath(QStringLiteral("pulseaudio.log")), QIODevice::Append);
    m_server->setStandardErrorFile(m_dir.filePath(QStringLiteral("pulseaudio.log")), QIODevice::Append);
    ProcessTie::toThisProcess(*m_server);
    m_server->start(QStringLiteral("pulseaudio"), args);
    if (!m_server->waitForStarted(5000))
        return false;
    const bool up = TestEnvironment::waitUntil(
        [this] { return m_server->state() != QProcess::Running || pactl({QStringLiteral("info")}).has_value(); },
        std::chrono::seconds(10));
    if (!up || m_server->state() != QProcess::Running)
        return false;
    // The server ranks devices by their properties; tests name their defaults.
    if (m_modules == standardModules())
        return pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")})
            && pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")});
    return true;
}

void TestAudioServer::kill()
{
    if (!m_server)
        return;
    m_server->kill();
    m_server->waitForFinished(5000);
    m_server.reset();
    QFile::remove(m_dir.path() + QStringLiteral("/native"));
}

void TestAudioServer::pause()
{
    if (m_server)
        ::kill(pid_t(m_server->processId()), SIGSTOP);
}

void TestAudioServer::resume()
{
    if (m_server)
        ::kill(pid_t(m_server->processId()), SIGCONT);
}

std::optional<QString> TestAudioServer::pactl(const QStringList &arguments) const
{
    QProcess process;
    process.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + serverString()} + arguments);
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList TestAudioServer::recordingSources() const
{
    // Map source indices to names, then list what each record stream is attached to.
    QMap<QString, QString> names;
    for (const QString &line : pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
                                   .value_or(QString())
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() > 1)
            names.insert(fields[0], fields[1]);
    }
    QStringList result;
    for (const QString &line :
         pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")})
             .value_or(QString())
             .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Streams of modules (a remapped source reads its master) have no client.
        if (fields.size() > 2 && fields[2] != QLatin1String("-"))
            result << names.value(fields[1], fields[1]);
    }
    result.sort();
    return result;
}

void TestAudioServer::playTone(const QString &sink, double frequency, double amplitude, double seconds)
{
    const int rate = 48000;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    QByteArray data(static_cast<qsizetype>(frames * 2 * sizeof(float)), Qt::Uninitialized);
    auto *samples = reinterpret_cast<float *>(data.data());
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate));
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    // pacat reads the tone from a file at its own pace: written through a
    // pipe, it waits on this process's event loop, which a loaded machine
    // stalls long enough for the sink to play silence in the tone's midst.
    const QString tone = m_dir.filePath(QStringLiteral("tone-%1.raw").arg(m_players.size()));
    {
        QFile file(tone);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            qFatal("cannot write the tone to play");
    }
    auto player = std::make_unique<QProcess>();
    player->setStandardInputFile(tone);
    player->setStandardOutputFile(QProcess::nullDevice());
    player->setStandardErrorFile(m_dir.filePath(QStringLiteral("pacat.log")), QIODevice::Append);
    ProcessTie::toThisProcess(*player);
    player->start(QStringLiteral("pacat"),
                  {QStringLiteral("--server=") + serverString(), QStringLiteral("--playback"),
                   QStringLiteral("--device=") + sink, QStringLiteral("--format=float32le"),
                   QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"), QStringLiteral("--raw"),
                   QStringLiteral("--latency-msec=200")});
    player->waitForStarted(5000);
    m_players.push_back(std::move(player));
}
