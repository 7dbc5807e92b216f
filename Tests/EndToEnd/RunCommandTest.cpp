// The run command as a user starts it from a terminal on a bare machine: no
// display, session bus, keyring or audio server, so it starts each of them
// and the stand-in for the run. Every way the run can end leaves the app's own
// exit status and no process of the run behind; two runs with one home leave
// one app. The command starts what the build folder holds (it builds nothing).
#include "ProcessTie.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSize>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <nettle/des.h>
#include <memory>
#include <optional>
#include <ostream>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

// The run command in a pseudo-terminal of its own, started as a terminal
// window's shell starts a command typed into it: in a process group of its
// own, the terminal's foreground one, while the shell leads the terminal's
// session and waits for it.
class TerminalRun
{
public:
    TerminalRun(const QProcessEnvironment &environment, const QString &script)
        : TerminalRun(environment, QStringList{QStringLiteral("/bin/bash"), script})
    {
    }

    // A program (by its path) and its arguments.
    TerminalRun(const QProcessEnvironment &environment, const QStringList &command)
    {
        // Everything the children need is made before the fork: after it,
        // only async-signal-safe calls.
        std::vector<QByteArray> strings;
        for (const QString &word : command)
            strings.push_back(QFile::encodeName(word));
        const std::size_t argumentCount = strings.size();
        for (const QString &entry : environment.toStringList())
            strings.push_back(entry.toLocal8Bit());
        std::vector<char *> argv;
        std::vector<char *> envp;
        for (std::size_t i = 0; i < strings.size(); ++i)
            (i < argumentCount ? argv : envp).push_back(strings[i].data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const QByteArray workingFolder = QFile::encodeName(QStringLiteral(KELVRIN_SOURCE_DIR));
        int commandPid[2];
        if (::pipe2(commandPid, O_CLOEXEC) != 0)
            return;

        m_shell = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_shell == 0) {
            // The shell takes no termination request while its command runs
            // in the foreground; it reports how the command ended. (The
            // hangup of a closed terminal reaches the shell alone: a test
            // passes it on to the command, as a shell does.)
            for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTTOU})
                ::signal(number, SIG_IGN);
            const pid_t child = ::fork();
            if (child == 0) {
                ::setpgid(0, 0);
                // A shell starts a command with the signals at their defaults.
                sigset_t none;
                sigemptyset(&none);
                ::sigprocmask(SIG_SETMASK, &none, nullptr);
                for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGTTOU})
                    ::signal(number, SIG_DFL);
                if (::chdir(workingFolder.constData()) == 0)
                    ::execve(argv[0], argv.data(), envp.data());
                ::_exit(127);
            }
            ::setpgid(child, child);
            ::tcsetpgrp(STDIN_FILENO, child);
            [[maybe_unused]] const ssize_t told = ::write(commandPid[1], &child, sizeof child);
            int raw = 0;
            while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {
            }
            // Back at its prompt, the shell has the terminal again: what the
            // command left running is no longer in the foreground.
            ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
            ::_exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw));
        }
        ::close(commandPid[1]);
        if (m_shell > 0 && ::read(commandPid[0], &m_pid, sizeof m_pid) != ssize_t(sizeof m_pid))
            m_pid = -1;
        ::close(commandPid[0]);
        if (m_master >= 0)
            ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }

    ~TerminalRun()
    {
        if (m_shell > 0 && !m_status) {
            if (m_pid > 0)
                ::kill(-m_pid, SIGKILL);
            ::kill(-m_shell, SIGKILL);
            ::waitpid(m_shell, nullptr, 0);
        }
        closeTerminal();
    }

    bool started() const { return m_shell > 0 && m_pid > 0 && m_master >= 0; }
    // The command's process, which leads its process group.
    pid_t pid() const { return m_pid; }
    bool running() { return !exited(); }

    QString output()
    {
        pump();
        return QString::fromUtf8(m_output);
    }

    bool waitForOutput(const QRegularExpression &pattern, std::chrono::milliseconds timeout)
    {
        return waitUntil([&] { return pattern.match(output()).hasMatch() || exited(); }, timeout)
            && pattern.match(output()).hasMatch();
    }

    void type(const QByteArray &keys)
    {
        [[maybe_unused]] const ssize_t written = ::write(m_master, keys.constData(), size_t(keys.size()));
    }

    // As the terminal window closing: the kernel hangs up its session.
    void closeTerminal()
    {
        pump();
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    // The command's exit status as its shell reports it (128 + a signal's number).
    std::optional<int> waitForExit(std::chrono::milliseconds timeout)
    {
        waitUntil([&] { return exited(); }, timeout);
        return m_status;
    }

private:
    void pump()
    {
        if (m_master < 0)
            return;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(m_master, buffer, sizeof buffer)) > 0)
            m_output.append(buffer, got);
    }

    bool exited()
    {
        pump();
        if (m_status || m_shell <= 0)
            return true;
        int raw = 0;
        if (::waitpid(m_shell, &raw, WNOHANG) != m_shell)
            return false;
        m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return true;
    }

    pid_t m_shell = -1;
    pid_t m_pid = -1;
    int m_master = -1;
    QByteArray m_output;
    std::optional<int> m_status;
};

// What a headless run prints about the display and the audio server it
// started: enough to look at the one and play into the other.
struct HeadlessRun
{
    QString display;
    QString cookie;
    QString audioServer;
};

std::optional<HeadlessRun> headlessRunOf(const QString &output)
{
    const auto display = QRegularExpression(QStringLiteral("on display (:\\d+), cookie in (\\S+);")).match(output);
    const auto audio = QRegularExpression(QStringLiteral("audio server (unix:\\S+);")).match(output);
    if (!display.hasMatch() || !audio.hasMatch())
        return std::nullopt;
    return HeadlessRun{display.captured(1), display.captured(2), audio.captured(1)};
}

// Variables of the caller's session: without them the machine is bare.
bool belongsToCallersSession(const QString &name)
{
    static const QStringList names = {
        QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("XAUTHORITY"),
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("AT_SPI_BUS_ADDRESS"),
        QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("GNOME_KEYRING_CONTROL"), QStringLiteral("SSH_AUTH_SOCK"),
        QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_DATA_HOME"), QStringLiteral("XDG_CACHE_HOME"),
        QStringLiteral("XDG_STATE_HOME"), QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("QT_LOGGING_RULES"),
        QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("COACHING_PROFILE_SIGNING_SECRET"), QStringLiteral("TMPDIR"),
    };
    return names.contains(name) || name.startsWith(QLatin1String("KELVRIN_")) || name.startsWith(QLatin1String("PULSE_"));
}

class RunCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "xauth", "openbox", "dbus-daemon", "dbus-send", "pulseaudio", "pactl",
                                 "gnome-keyring-daemon", "setsid"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "needs " << tool << " (scripts/setup.sh installs it)";
        }
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir().mkpath(home()));
        ASSERT_TRUE(QDir().mkpath(temporaryFolder()));
    }

    // Folders as deep as a user's may be: a socket's address holds no path
    // in them (the data folder's is over 101 bytes, TMPDIR 64 or more).
    static QString deepName(const QString &start, const QString &within, int length)
    {
        return start + QString(std::max<qsizetype>(1, length - within.size() - start.size() - 1), QLatin1Char('-'));
    }
    QString home() const { return m_root.filePath(deepName(QStringLiteral("home"), m_root.path(), 64)); }
    // Every process of the run inherits this TMPDIR: it tells them from the rest of the machine's.
    QString temporaryFolder() const { return m_root.filePath(deepName(QStringLiteral("tmp"), m_root.path(), 64)); }
    QString dataFolder() const { return home() + QStringLiteral("/.local/state/kelvrin-standin/data/Kelvrin"); }

    QProcessEnvironment bareMachine() const
    {
        QProcessEnvironment environment;
        const QProcessEnvironment caller = QProcessEnvironment::systemEnvironment();
        for (const QString &name : caller.keys()) {
            if (!belongsToCallersSession(name))
                environment.insert(name, caller.value(name));
        }
        environment.insert(QStringLiteral("HOME"), home());
        environment.insert(QStringLiteral("TMPDIR"), temporaryFolder());
        environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
        environment.insert(QStringLiteral("KELVRIN_BUILD_DIR"), QStringLiteral(KELVRIN_BINARY_DIR));
        environment.insert(QStringLiteral("KELVRIN_RUN_NO_BUILD"), QStringLiteral("1"));
        return environment;
    }

    std::unique_ptr<TerminalRun> startRun() const
    {
        auto run = std::make_unique<TerminalRun>(bareMachine(), QStringLiteral(KELVRIN_SOURCE_DIR "/scripts/run.sh"));
        return run->started() ? std::move(run) : nullptr;
    }

    // The run's processes still alive (zombies aside): program name by pid.
    QMap<pid_t, QString> runProcesses() const { return runProcesses(temporaryFolder()); }
    static QMap<pid_t, QString> runProcesses(const QString &temporaryFolder)
    {
        const QByteArray ours = "TMPDIR=" + QFile::encodeName(temporaryFolder) + '\0';
        QMap<pid_t, QString> found;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool isPid = false;
            const pid_t pid = entry.toInt(&isPid);
            if (!isPid)
                continue;
            QFile variablesFile(QStringLiteral("/proc/%1/environ").arg(entry));
            if (!variablesFile.open(QIODevice::ReadOnly))
                continue;
            const QByteArray variables = variablesFile.readAll();
            if (!variables.startsWith(ours) && !variables.contains('\0' + ours))
                continue;
            if (TestEnvironment::processHasEnded(pid))
                continue;
            found.insert(pid, QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget()).fileName());
        }
        return found;
    }

    static pid_t appOf(const QMap<pid_t, QString> &processes) { return processOf(processes, QStringLiteral("kelvrin")); }
    static pid_t processOf(const QMap<pid_t, QString> &processes, const QString &program)
    {
        for (auto it = processes.cbegin(); it != processes.cend(); ++it) {
            if (it.value() == program)
                return it.key();
        }
        return 0;
    }

    // A process's environment, as /proc shows it to its user.
    static QMap<QString, QString> environmentOf(pid_t pid)
    {
        QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
        QMap<QString, QString> variables;
        if (!file.open(QIODevice::ReadOnly))
            return variables;
        for (const QByteArray &entry : file.readAll().split('\0')) {
            const qsizetype equals = entry.indexOf('=');
            if (equals > 0)
                variables.insert(QString::fromUtf8(entry.left(equals)), QString::fromUtf8(entry.mid(equals + 1)));
        }
        return variables;
    }

    // The app is up and listening: both of its record streams are open on
    // the audio server the run started (which the run prints).
    static bool waitForListening(TerminalRun &run, std::chrono::milliseconds timeout)
    {
        QElapsedTimer sinceAsked;
        bool listening = false;
        waitUntil(
            [&] {
                if (!run.running())
                    return true;
                if (sinceAsked.isValid() && !sinceAsked.hasExpired(250))
                    return false;
                sinceAsked.start();
                const std::optional<HeadlessRun> headless = headlessRunOf(run.output());
                listening = headless && recordStreams(headless->audioServer) >= 2;
                return listening;
            },
            timeout);
        return listening;
    }

    static int recordStreams(const QString &audioServer)
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("--server=") + audioServer, QStringLiteral("list"),
                                              QStringLiteral("short"), QStringLiteral("source-outputs")});
        if (!pactl.waitForFinished(10'000) || pactl.exitCode() != 0)
            return 0;
        const QByteArray streams = pactl.readAllStandardOutput().trimmed();
        return streams.isEmpty() ? 0 : int(streams.count('\n')) + 1;
    }

    // A program of that name in a folder put first on the run's PATH.
    QString toolsFolder() const { return m_root.filePath(QStringLiteral("tools")); }
    bool writeTool(const QString &name, const QByteArray &body) const
    {
        QFile tool(toolsFolder() + QLatin1Char('/') + name);
        if (!QDir().mkpath(toolsFolder()) || !tool.open(QIODevice::WriteOnly))
            return false;
        tool.write("#!/bin/sh\n" + body);
        tool.close();
        return tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcessEnvironment withTools(QProcessEnvironment environment) const
    {
        environment.insert(QStringLiteral("PATH"), toolsFolder() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        return environment;
    }

    static QString describe(const QMap<pid_t, QString> &processes)
    {
        QStringList names;
        for (auto it = processes.cbegin(); it != processes.cend(); ++it)
            names.append(QStringLiteral("%1 (%2)").arg(it.value()).arg(it.key()));
        return names.join(QStringLiteral(", "));
    }

    QTemporaryDir m_root;
};

// Every service the command starts on a bare machine, beside the app.
const QStringList services = {QStringLiteral("dbus-daemon"), QStringLiteral("gnome-keyring-daemon"),
                              QStringLiteral("pulseaudio"), QStringLiteral("Xvfb"), QStringLiteral("openbox"),
                              QStringLiteral("kelvrin-standin")};

quint64 signalBit(int number)
{
    return quint64(1) << (number - 1);
}

// The signals sent to a process that it has not taken yet (as while it is stopped).
quint64 pendingSignals(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    quint64 pending = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:"))
            pending |= line.mid(7).trimmed().toULongLong(nullptr, 16);
    }
    return pending;
}

struct Ending
{
    const char *name;
    std::function<void(TerminalRun &run, pid_t app)> act;
    int status;          // the run command's exit status: the app's own
    const char *quitLog; // what the app says once when it quits on a request (nullptr: not read)
    bool quitsInOrder;   // the app tears down to the end and releases its folder
};

void PrintTo(const Ending &ending, std::ostream *out)
{
    *out << ending.name;
}

class RunCommandEnding : public RunCommand, public ::testing::WithParamInterface<Ending>
{
};

bool runsWith(const QString &program, const QStringList &arguments, const QMap<QString, QString> &variables)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return process.waitForFinished(20'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Runs a command line as the run printed it, the way a user pastes it into a
// shell, in the folder given; its exit status.
int runPrinted(const QString &commandLine, const QString &folder, const QProcessEnvironment &environment)
{
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(folder);
    shell.setProcessChannelMode(QProcess::ForwardedChannels);
    shell.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), commandLine});
    return shell.waitForFinished(30'000) && shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
}

// A VNC viewer's side of the protocol (RFB 3.8), as far as it decides who
// sees the screen.
std::optional<QByteArray> readExactly(QTcpSocket &socket, qint64 size)
{
    QByteArray data;
    while (data.size() < size) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(20'000))
            return std::nullopt;
        data += socket.read(size - data.size());
    }
    return data;
}

bool sendAll(QTcpSocket &socket, const QByteArray &data)
{
    return socket.write(data) == data.size() && socket.waitForBytesWritten(20'000);
}

// The security types the server offers a viewer that has just connected.
std::optional<QList<int>> offeredSecurity(QTcpSocket &socket)
{
    const std::optional<QByteArray> version = readExactly(socket, 12);
    if (!version || !version->startsWith("RFB 003.") || !sendAll(socket, "RFB 003.008\n"))
        return std::nullopt;
    const std::optional<QByteArray> count = readExactly(socket, 1);
    const std::optional<QByteArray> types = count ? readExactly(socket, quint8(count->at(0))) : std::nullopt;
    if (!types)
        return std::nullopt;
    QList<int> offered;
    for (const char type : *types)
        offered.append(quint8(type));
    return offered;
}

constexpr int kNoAuthentication = 1;
constexpr int kVncAuthentication = 2;

std::optional<QList<int>> offeredSecurity(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(20'000) ? offeredSecurity(socket) : std::nullopt;
}

// The screen's size, when the password opens it (VNC authentication).
std::optional<QSize> screenOpenedWith(quint16 port, const QByteArray &password)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(20'000))
        return std::nullopt;
    const std::optional<QList<int>> offered = offeredSecurity(socket);
    if (!offered || !offered->contains(kVncAuthentication) || !sendAll(socket, QByteArray(1, char(kVncAuthentication))))
        return std::nullopt;
    const std::optional<QByteArray> challenge = readExactly(socket, 16);
    if (!challenge)
        return std::nullopt;
    // The answer is the challenge encrypted with DES, keyed by the password's
    // first eight bytes, each with its bits in reverse order.
    uint8_t key[8] = {};
    for (int i = 0; i < 8 && i < password.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            if (uint8_t(password[i]) & (1 << bit))
                key[i] |= uint8_t(0x80 >> bit);
        }
    }
    des_ctx des;
    des_set_key(&des, key);
    QByteArray response(16, '\0');
    des_encrypt(&des, 16, reinterpret_cast<uint8_t *>(response.data()), reinterpret_cast<const uint8_t *>(challenge->constData()));
    if (!sendAll(socket, response))
        return std::nullopt;
    const std::optional<QByteArray> result = readExactly(socket, 4);
    if (!result || *result != QByteArray(4, '\0') || !sendAll(socket, QByteArray(1, char(1)))) // shared
        return std::nullopt;
    const std::optional<QByteArray> screen = readExactly(socket, 4);
    if (!screen)
        return std::nullopt;
    // Two big-endian 16-bit words, read from a fixed array: the compiler
    // cannot tell that the byte array holds four bytes.
    std::array<uchar, 4> bytes{};
    std::copy_n(screen->constBegin(), bytes.size(), bytes.begin());
    return QSize((bytes[0] << 8) | bytes[1], (bytes[2] << 8) | bytes[3]);
}

// An answer of the stand-in to a request with a JSON body (POST) or none (GET).
std::optional<QJsonObject> askStandIn(const QString &url, const QMap<QByteArray, QByteArray> &headers,
                                      const std::optional<QJsonObject> &body = std::nullopt)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(body ? network.post(request, QJsonDocument(*body).toJson())
                                              : network.get(request));
    if (!waitUntil([&] { return reply->isFinished(); }, 20s) || reply->error() != QNetworkReply::NoError)
        return std::nullopt;
    return QJsonDocument::fromJson(reply->readAll()).object();
}

// Runs the program as the account "nobody", as another user of the machine
// would; its exit status (-1 when it could not be run so).
int runAsAnotherAccount(const QStringList &command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                         QStringLiteral("--clear-groups"), QStringLiteral("--")}
                                                 + command);
    return process.waitForFinished(20'000) && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

TEST_P(RunCommandEnding, TheAppQuitsOnceInOrderAndEveryServiceStops)
{
    const Ending &ending = GetParam();
    auto run = startRun();
    ASSERT_TRUE(run);
    ASSERT_TRUE(waitForListening(*run, 90s)) << run->output().toStdString();

    QMap<pid_t, QString> running;
    ASSERT_TRUE(waitUntil(
        [&] {
            running = runProcesses();
            const QStringList names = running.values();
            return appOf(running) != 0
                && std::all_of(services.cbegin(), services.cend(), [&](const QString &s) { return names.contains(s); });
        },
        30s))
        << "running: " << describe(running).toStdString() << "\n" << run->output().toStdString();
    const pid_t app = appOf(running);
    ASSERT_TRUE(QFileInfo::exists(dataFolder() + QStringLiteral("/kelvrin.lock")));

    // The run says how to look at its display and play into its audio server.
    const std::optional<HeadlessRun> headless = headlessRunOf(run->output());
    ASSERT_TRUE(headless) << run->output().toStdString();
    EXPECT_TRUE(runsWith(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")},
                         {{QStringLiteral("DISPLAY"), headless->display}, {QStringLiteral("XAUTHORITY"), headless->cookie}}));
    EXPECT_TRUE(runsWith(QStringLiteral("pactl"), {QStringLiteral("info")},
                         {{QStringLiteral("PULSE_SERVER"), headless->audioServer}}));
    const QString runFolder = QFileInfo(headless->cookie).absolutePath();
    ASSERT_TRUE(QFileInfo::exists(runFolder));

    ending.act(*run, app);
    const auto status = run->waitForExit(60s);
    ASSERT_TRUE(status) << "still running: " << describe(runProcesses()).toStdString() << "\n"
                        << run->output().toStdString();
    EXPECT_EQ(*status, ending.status) << run->output().toStdString();
    EXPECT_TRUE(waitUntil([&] { return runProcesses().isEmpty(); }, 30s))
        << "left running: " << describe(runProcesses()).toStdString();
    if (ending.quitsInOrder) {
        EXPECT_FALSE(QFileInfo::exists(dataFolder() + QStringLiteral("/kelvrin.lock")))
            << "the app tore down to the end and released its folder";
    }
    if (ending.quitLog) {
        // A pseudo-terminal passes on what was written to it a moment later:
        // the app's last lines may come after the processes have gone.
        const QString quitLog = QString::fromLatin1(ending.quitLog);
        EXPECT_TRUE(waitUntil([&] { return run->output().contains(quitLog); }, 10s));
        EXPECT_EQ(run->output().count(quitLog), 1) << run->output().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(runFolder)) << "the run folder goes with the run";
    EXPECT_TRUE(QDir(temporaryFolder()).isEmpty())
        << "left in TMPDIR: " << QDir(temporaryFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                                     .join(QLatin1Char(' '))
                                     .toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RunCommandEnding,
    ::testing::Values(
        Ending{"CtrlC", [](TerminalRun &run, pid_t) { run.type("\x03"); }, 0, "Quitting on signal 2", true},
        // A closed terminal window hangs up the session; the window's shell
        // passes the hangup on to the command's process group as well.
        Ending{"TerminalClosed",
               [](TerminalRun &run, pid_t) {
                   run.closeTerminal();
                   ::kill(-run.pid(), SIGHUP);
               },
               0, nullptr, true},
        Ending{"SigtermToTheCommand", [](TerminalRun &run, pid_t) { ::kill(run.pid(), SIGTERM); }, 0,
               "Quitting on signal 15", true},
        // A logout: the session's manager sends SIGTERM and then SIGHUP to
        // every process of the session at once, the app included, and the
        // command forwards its own copies.
        Ending{"LoggedOut",
               [](TerminalRun &run, pid_t app) {
                   for (int number : {SIGTERM, SIGHUP}) {
                       ::kill(app, number);
                       ::kill(run.pid(), number);
                   }
               },
               // Both may be pending together: whichever comes first is the one request.
               0, "Quitting on signal", true},
        // The same on a loaded machine: the command passes its copies on only
        // after the app's grace for copies (2 s), while the app still quits.
        Ending{"LoggedOutWhileTheCommandLags",
               [](TerminalRun &run, pid_t app) {
                   ::kill(run.pid(), SIGSTOP);
                   for (int number : {SIGTERM, SIGHUP}) {
                       ::kill(app, number);
                       ::kill(run.pid(), number);
                   }
                   // The app's teardown is held, the command gets to its copies late.
                   // The app has taken both of the session's requests by then:
                   // a second one still pending would merge with the command's
                   // copy and come as a late request of the session.
                   const quint64 requests = signalBit(SIGTERM) | signalBit(SIGHUP);
                   if (run.waitForOutput(QRegularExpression(QStringLiteral("Quitting on signal")), 30s)
                       && waitUntil([&] { return (pendingSignals(app) & requests) == 0 || TestEnvironment::processHasEnded(app); }, 30s))
                       ::kill(app, SIGSTOP);
                   std::this_thread::sleep_for(2500ms);
                   ::kill(run.pid(), SIGCONT);
                   // Its copy of SIGTERM waits for the app (that of SIGHUP may come later).
                   waitUntil([&] { return (pendingSignals(app) & signalBit(SIGTERM)) != 0 || TestEnvironment::processHasEnded(app); }, 30s);
                   ::kill(app, SIGCONT);
               },
               0, "Quitting on signal", true},
        // As its Quit item does: the app ends with nothing sent to the command.
        Ending{"AppQuitsByItself", [](TerminalRun &, pid_t app) { ::kill(app, SIGTERM); }, 0, nullptr, true},
        Ending{"AppCrashes", [](TerminalRun &, pid_t app) { ::kill(app, SIGKILL); }, 128 + SIGKILL, nullptr, false},
        // Nothing of the command runs any more: what it started ends all the same.
        Ending{"CommandKilled", [](TerminalRun &run, pid_t) { ::kill(run.pid(), SIGKILL); }, 128 + SIGKILL, nullptr,
               true}),
    [](const ::testing::TestParamInfo<Ending> &info) { return std::string(info.param.name); });

TEST_F(RunCommand, ASecondRunWithTheSameHomeHandsOverToTheFirstsApp)
{
    auto first = startRun();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitForListening(*first, 90s)) << first->output().toStdString();
    const pid_t app = appOf(runProcesses());
    ASSERT_NE(app, 0);

    const std::optional<HeadlessRun> firstRun = headlessRunOf(first->output());
    ASSERT_TRUE(firstRun);
    const QString handedOver =
        QStringLiteral("Kelvrin is already running (pid %1, display %2); its overlay was brought forward\r\n"
                       "kelvrin: display %2 is not this terminal's (which has none)\r\n")
            .arg(app)
            .arg(firstRun->display);

    // Without XDG_RUNTIME_DIR each run makes a runtime folder of its own.
    // The second run finds the first's app before anything else: it starts
    // no service, so it says nothing of displays, audio servers or signing
    // in, only where the app it handed over to shows: the first run's own
    // display, as its terminal has none.
    auto second = startRun();
    ASSERT_TRUE(second);
    const auto status = second->waitForExit(60s);
    ASSERT_TRUE(status) << "the second run goes on: " << describe(runProcesses()).toStdString() << "\n"
                        << second->output().toStdString();
    EXPECT_EQ(*status, 0) << second->output().toStdString();
    EXPECT_EQ(second->output().toStdString(), ("kelvrin: " + handedOver).toStdString());

    // So does the app itself, started from a terminal with no display.
    {
        QProcessEnvironment environment = bareMachine();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QFileInfo(dataFolder()).absolutePath());
        TerminalRun app(environment, QStringList{QStringLiteral(KELVRIN_BINARY_DIR "/Sources/kelvrin")});
        ASSERT_TRUE(app.started());
        const auto appStatus = app.waitForExit(60s);
        ASSERT_TRUE(appStatus) << app.output().toStdString();
        EXPECT_EQ(*appStatus, 0) << app.output().toStdString();
        EXPECT_EQ(app.output().toStdString(), ("kelvrin: " + handedOver).toStdString());
    }

    const QMap<pid_t, QString> left = runProcesses();
    EXPECT_EQ(left.values().count(QStringLiteral("kelvrin")), 1) << describe(left).toStdString();
    EXPECT_EQ(appOf(left), app) << "the first run's app goes on";
    for (const QString &service : services)
        EXPECT_EQ(left.values().count(service), 1) << "the second run stopped its own " << service.toStdString();

    first->type("\x03");
    const auto firstStatus = first->waitForExit(60s);
    ASSERT_TRUE(firstStatus);
    EXPECT_EQ(*firstStatus, 0) << first->output().toStdString();
    EXPECT_TRUE(runProcesses().isEmpty()) << describe(runProcesses()).toStdString();
}

// The desktop's session as the command may find it: a bus address left over
// from an earlier login, or a runtime folder of the desktop's own whose
// keyring and audio server are not to be taken over.
TEST_F(RunCommand, TheDesktopsLeftoversAndFoldersAreNeitherWaitedOnNorTakenOver)
{
    const QString desktopRuntime = m_root.filePath(QStringLiteral("desktop-runtime"));
    const QString control = desktopRuntime + QStringLiteral("/keyring/control");
    ASSERT_TRUE(QDir().mkpath(desktopRuntime + QStringLiteral("/keyring")));
    ASSERT_TRUE(QFile::setPermissions(desktopRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    {
        QFile file(control);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the desktop keyring's");
    }
    struct Case
    {
        const char *name;
        QMap<QString, QString> variables;
    };
    const QList<Case> cases = {
        {"stale bus address", {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent")}}},
        {"desktop runtime folder, no bus", {{QStringLiteral("XDG_RUNTIME_DIR"), desktopRuntime}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = bareMachine();
        for (auto it = c.variables.cbegin(); it != c.variables.cend(); ++it)
            environment.insert(it.key(), it.value());
        TerminalRun run(environment, QStringLiteral(KELVRIN_SOURCE_DIR "/scripts/run.sh"));
        ASSERT_TRUE(run.started());
        // A minute's wait for a bus that never answers would end the run first.
        ASSERT_TRUE(waitForListening(run, 50s)) << run.output().toStdString();
        run.type("\x03");
        const auto status = run.waitForExit(60s);
        ASSERT_TRUE(status) << run.output().toStdString();
        EXPECT_EQ(*status, 0) << run.output().toStdString();
        EXPECT_TRUE(waitUntil([&] { return runProcesses().isEmpty(); }, 30s)) << describe(runProcesses()).toStdString();

        QFile file(control);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the desktop keyring's socket is still there";
        EXPECT_EQ(file.readAll(), "the desktop keyring's");
        // The app is a client of the run's audio server like any other, and
        // may keep a client's files there; the services keep out.
        EXPECT_FALSE(QFileInfo::exists(desktopRuntime + QStringLiteral("/pulse/native")));
        EXPECT_FALSE(QFileInfo::exists(desktopRuntime + QStringLiteral("/dbus-1")));
        EXPECT_EQ(QDir(desktopRuntime + QStringLiteral("/keyring")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("control")});
    }
}

// A service that is slow to come up on a loaded machine is waited for.
TEST_F(RunCommand, AServiceSlowToStartIsWaitedFor)
{
    const QString display = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    ASSERT_TRUE(writeTool(QStringLiteral("Xvfb"), "sleep 12\nexec '" + QFile::encodeName(display) + "' \"$@\"\n"));
    TerminalRun run(withTools(bareMachine()), QStringLiteral(KELVRIN_SOURCE_DIR "/scripts/run.sh"));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(waitForListening(run, 90s)) << run.output().toStdString();

    run.type("\x03");
    const auto status = run.waitForExit(60s);
    ASSERT_TRUE(status) << run.output().toStdString();
    EXPECT_EQ(*status, 0) << run.output().toStdString();
    EXPECT_TRUE(runProcesses().isEmpty()) << describe(runProcesses()).toStdString();
}

// A service that ends as it starts is reported at once, with what it said;
// the services started before it are stopped.
TEST_F(RunCommand, AServiceThatEndsAtStartIsReportedInItsOwnWords)
{
    ASSERT_TRUE(writeTool(QStringLiteral("Xvfb"), "echo '(EE) Fatal server error: no screens found' >&2\nexit 1\n"));
    TerminalRun run(withTools(bareMachine()), QStringLiteral(KELVRIN_SOURCE_DIR "/scripts/run.sh"));
    ASSERT_TRUE(run.started());
    const auto status = run.waitForExit(60s);
    ASSERT_TRUE(status) << run.output().toStdString();
    EXPECT_EQ(*status, 1);
    const QString output = run.output();
    EXPECT_TRUE(output.contains(QStringLiteral("kelvrin: Xvfb did not start; it ended with:"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Fatal server error: no screens found"))) << output.toStdString();
    EXPECT_TRUE(runProcesses().isEmpty()) << describe(runProcesses()).toStdString();
}

TEST_F(RunCommand, BuildsOnlyTheAppAndTheStandInAndShowsTheBuildGoing)
{
    // Stand-ins for the build tool and the package check: the one records
    // what it was asked to build and reports progress as a build does.
    const QString asked = m_root.filePath(QStringLiteral("cmake-calls"));
    const QString buildFolder = m_root.filePath(QStringLiteral("build"));
    ASSERT_TRUE(QDir().mkpath(buildFolder));
    ASSERT_TRUE(QFile(buildFolder + QStringLiteral("/build.ninja")).open(QIODevice::WriteOnly)) << "configured before";
    ASSERT_TRUE(writeTool(QStringLiteral("cmake"), "echo \"$*\" >>'" + QFile::encodeName(asked)
                                                       + "'\necho '[1/2] Building CXX object Sources/main.cpp.o'\n"));
    ASSERT_TRUE(writeTool(QStringLiteral("dpkg-query"), "printf 'install ok installed'\n"));
    ASSERT_TRUE(writeTool(QStringLiteral("nproc"), "echo 5\n"));

    // How many compilers run: the project's own setting, then CMake's
    // standard one (which cmake reads itself), then one per core.
    struct Case
    {
        const char *name;
        QMap<QString, QString> variables;
        QByteArray parallel;
    };
    const QList<Case> cases = {
        {"KELVRIN_JOBS", {{QStringLiteral("KELVRIN_JOBS"), QStringLiteral("1")}, {QStringLiteral("CMAKE_BUILD_PARALLEL_LEVEL"), QStringLiteral("3")}}, " --parallel 1"},
        {"CMAKE_BUILD_PARALLEL_LEVEL", {{QStringLiteral("CMAKE_BUILD_PARALLEL_LEVEL"), QStringLiteral("3")}}, ""},
        {"neither", {}, " --parallel 5"},
        {"KELVRIN_RUN_NO_BUILD=0 builds", {{QStringLiteral("KELVRIN_RUN_NO_BUILD"), QStringLiteral("0")}}, " --parallel 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(asked);
        QProcessEnvironment environment = withTools(bareMachine());
        environment.remove(QStringLiteral("KELVRIN_RUN_NO_BUILD"));
        environment.remove(QStringLiteral("KELVRIN_JOBS"));
        environment.remove(QStringLiteral("CMAKE_BUILD_PARALLEL_LEVEL"));
        environment.insert(QStringLiteral("KELVRIN_BUILD_DIR"), buildFolder);
        for (auto it = c.variables.cbegin(); it != c.variables.cend(); ++it)
            environment.insert(it.key(), it.value());
        TerminalRun run(environment, QStringLiteral(KELVRIN_SOURCE_DIR "/scripts/run.sh"));
        ASSERT_TRUE(run.started());
        const auto status = run.waitForExit(60s);
        ASSERT_TRUE(status) << run.output().toStdString();
        EXPECT_NE(*status, 0) << "the stand-in build made no app";

        QFile calls(asked);
        ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
        EXPECT_EQ(calls.readAll(), "--build " + QFile::encodeName(buildFolder) + c.parallel + " --target kelvrin kelvrin-standin\n");
        const QString output = run.output();
        EXPECT_TRUE(output.contains(QStringLiteral("building the app and the stand-in"))) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[1/2] Building CXX object"))) << "the build's progress shows";
        EXPECT_TRUE(output.contains(QStringLiteral("kelvrin: %1/Sources/kelvrin is missing").arg(buildFolder)))
            << output.toStdString();
    }
}

// The live view the run prints lets in this user only: the server asks for a
// password that only this user can read, and opens the screen with it.
TEST_F(RunCommand, TheLiveViewItPrintsIsThisUsersAlone)
{
    if (QStandardPaths::findExecutable(QStringLiteral("x11vnc")).isEmpty())
        GTEST_SKIP() << "needs x11vnc (scripts/setup.sh --tests installs it)";
    auto run = startRun();
    ASSERT_TRUE(run);
    ASSERT_TRUE(waitForListening(*run, 90s)) << run->output().toStdString();
    const QString output = run->output();
    const QString command = QRegularExpression(QStringLiteral("watch it live: (x11vnc [^\r\n]*)")).match(output).captured(1);
    ASSERT_FALSE(command.isEmpty()) << output.toStdString();

    QProcess server;
    server.setProcessEnvironment(bareMachine());
    server.setProcessChannelMode(QProcess::MergedChannels);
    ProcessTie::toThisProcess(server);
    server.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), QStringLiteral("exec ") + command});
    QByteArray said;
    quint16 port = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            said += server.readAll();
            port = QRegularExpression(QStringLiteral("PORT=(\\d+)")).match(QString::fromUtf8(said)).captured(1).toUShort();
            return port != 0 || server.state() == QProcess::NotRunning;
        },
        30s));
    ASSERT_NE(port, 0) << said.toStdString();

    // Any local account reaches the port; none gets in without the password.
    const std::optional<QList<int>> offered = offeredSecurity(port);
    ASSERT_TRUE(offered);
    EXPECT_FALSE(offered->contains(kNoAuthentication)) << "a viewer gets in with no password";
    EXPECT_FALSE(screenOpenedWith(port, "guessed!"));
    const QString passwordFile =
        QRegularExpression(QStringLiteral("with the password in ([^\r\n]*)")).match(output).captured(1);
    ASSERT_FALSE(passwordFile.isEmpty()) << output.toStdString();
    // Nor can another account read the password, or the display's cookie.
    if (::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        const std::optional<HeadlessRun> headless = headlessRunOf(output);
        ASSERT_TRUE(headless);
        for (const QString &secret : {passwordFile, headless->cookie}) {
            EXPECT_EQ(runAsAnotherAccount({QStringLiteral("cat"), secret}), 1) << secret.toStdString();
            EXPECT_EQ(runAsAnotherAccount({QStringLiteral("test"), QStringLiteral("-e"), secret}), 1)
                << "another account sees into the run folder";
        }
    }

    // This user, with the password, sees the screen.
    QFile password(passwordFile);
    ASSERT_TRUE(password.open(QIODevice::ReadOnly));
    EXPECT_EQ(password.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_EQ(screenOpenedWith(port, password.readLine().trimmed()), QSize(1600, 1000));
    // As printed, the server serves that one viewer and ends.
    EXPECT_TRUE(server.waitForFinished(30'000)) << said.toStdString();

    run->type("\x03");
    const auto status = run->waitForExit(60s);
    ASSERT_TRUE(status) << run->output().toStdString();
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(waitUntil([&] { return runProcesses().isEmpty(); }, 30s)) << describe(runProcesses()).toStdString();
}

// However the command is ended during the build, the build ends with it:
// nothing of it goes on with no one waiting for it.
struct BuildEnding
{
    const char *name;
    std::function<void(TerminalRun &run)> act;
    int status; // the command's, as its shell reports it
};

void PrintTo(const BuildEnding &ending, std::ostream *out)
{
    *out << ending.name;
}

class RunCommandDuringTheBuild : public RunCommand, public ::testing::WithParamInterface<BuildEnding>
{
};

TEST_P(RunCommandDuringTheBuild, EveryWayOfEndingTheCommandEndsTheBuild)
{
    // A build tool that reports progress and waits on a compiler, as a build
    // does; the package check finds everything installed.
    const QString buildFolder = m_root.filePath(QStringLiteral("build"));
    ASSERT_TRUE(QDir().mkpath(buildFolder));
    ASSERT_TRUE(QFile(buildFolder + QStringLiteral("/build.ninja")).open(QIODevice::WriteOnly)) << "configured before";
    ASSERT_TRUE(writeTool(QStringLiteral("cmake"), "echo '[1/2] Building CXX object Sources/main.cpp.o'\n"
                                                   "sleep 600\n"));
    ASSERT_TRUE(writeTool(QStringLiteral("dpkg-query"), "printf 'install ok installed'\n"));
    QProcessEnvironment environment = withTools(bareMachine());
    environment.remove(QStringLiteral("KELVRIN_RUN_NO_BUILD"));
    environment.insert(QStringLiteral("KELVRIN_BUILD_DIR"), buildFolder);
    TerminalRun run(environment, QStringLiteral(KELVRIN_SOURCE_DIR "/scripts/run.sh"));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForOutput(QRegularExpression(QStringLiteral("Building CXX object")), 60s)) << run.output().toStdString();
    ASSERT_TRUE(waitUntil([&] { return runProcesses().values().contains(QStringLiteral("sleep")); }, 30s))
        << "the compiler runs: " << describe(runProcesses()).toStdString();

    GetParam().act(run);
    const auto status = run.waitForExit(60s);
    ASSERT_TRUE(status) << "still running: " << describe(runProcesses()).toStdString() << "\n" << run.output().toStdString();
    EXPECT_EQ(*status, GetParam().status) << run.output().toStdString();
    EXPECT_TRUE(waitUntil([&] { return runProcesses().isEmpty(); }, 30s))
        << "left running: " << describe(runProcesses()).toStdString();
    EXPECT_TRUE(QDir(temporaryFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << "the run folder goes with the run";
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RunCommandDuringTheBuild,
    ::testing::Values(BuildEnding{"CtrlC", [](TerminalRun &run) { run.type("\x03"); }, 128 + SIGINT},
                      BuildEnding{"SigtermToTheCommand", [](TerminalRun &run) { ::kill(run.pid(), SIGTERM); }, 128 + SIGTERM},
                      BuildEnding{"TerminalClosed",
                                  [](TerminalRun &run) {
                                      run.closeTerminal();
                                      ::kill(-run.pid(), SIGHUP);
                                  },
                                  128 + SIGHUP},
                      BuildEnding{"CommandKilled", [](TerminalRun &run) { ::kill(run.pid(), SIGKILL); }, 128 + SIGKILL}),
    [](const ::testing::TestParamInfo<BuildEnding> &info) { return std::string(info.param.name); });

// A TMPDIR with a space or a letter beyond ASCII in its path: the services
// the run starts there still come up, and the commands it prints work as
// pasted.
TEST_F(RunCommand, ATemporaryFolderWithASpaceOrAnAccentHoldsTheRun)
{
    // Short enough that the run's sockets fit below it.
    for (const char *tool : {"sox", "xwd", "convert", "paplay"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << "needs " << tool << " (scripts/setup.sh --tests installs it)";
    }
    QTemporaryDir shortRoot(QStringLiteral("/tmp/kr-XXXXXX"));
    ASSERT_TRUE(shortRoot.isValid());
    for (const QString &name : {QStringLiteral("Temp Files"), QStringLiteral("tmp-é")}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = shortRoot.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        QProcessEnvironment environment = bareMachine();
        environment.insert(QStringLiteral("TMPDIR"), folder);
        TerminalRun run(environment, QStringLiteral(KELVRIN_SOURCE_DIR "/scripts/run.sh"));
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(waitForListening(run, 90s)) << run.output().toStdString();
        const QString output = run.output();
        const std::optional<HeadlessRun> headless = headlessRunOf(output);
        ASSERT_TRUE(headless);
        if (!name.contains(QLatin1Char(' '))) {
            EXPECT_TRUE(headless->cookie.startsWith(folder)) << "the run keeps to its TMPDIR: " << output.toStdString();
        }

        const QString look = QRegularExpression(QStringLiteral("kelvrin:   (DISPLAY=[^\r\n]*screen\\.png)")).match(output).captured(1);
        const QString speak = QRegularExpression(QStringLiteral("kelvrin:   (PULSE_SERVER=[^\r\n]*speech\\.wav)")).match(output).captured(1);
        ASSERT_FALSE(look.isEmpty()) << output.toStdString();
        ASSERT_FALSE(speak.isEmpty()) << output.toStdString();
        QTemporaryDir here;
        ASSERT_EQ(runPrinted(look, here.path(), bareMachine()), 0) << look.toStdString();
        EXPECT_GT(QFileInfo(here.filePath(QStringLiteral("screen.png"))).size(), 0);
        ASSERT_EQ(runPrinted(QStringLiteral("sox -n -r 24000 -c 1 speech.wav synth 0.3 sine 440"), here.path(), bareMachine()), 0);
        EXPECT_EQ(runPrinted(speak, here.path(), bareMachine()), 0) << speak.toStdString();

        run.type("\x03");
        const auto status = run.waitForExit(60s);
        ASSERT_TRUE(status) << run.output().toStdString();
        EXPECT_EQ(*status, 0) << run.output().toStdString();
        EXPECT_TRUE(waitUntil([&] { return runProcesses(folder).isEmpty(); }, 30s))
            << describe(runProcesses(folder)).toStdString();
        EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

// With a backend of the user's own, the run starts no stand-in but still
// every desktop service that is missing, and the app uses the user's own
// data folder and that backend.
TEST_F(RunCommand, WithABackendAddressTheMissingDesktopServicesStillStart)
{
    QProcess backend;
    backend.setProcessChannelMode(QProcess::MergedChannels);
    ProcessTie::toThisProcess(backend);
    backend.start(QStringLiteral(KELVRIN_BINARY_DIR "/StandIn/kelvrin-standin"), QStringList());
    QString address;
    ASSERT_TRUE(waitUntil(
        [&] {
            address = QRegularExpression(QStringLiteral("listening on (http://\\S+)"))
                          .match(QString::fromUtf8(backend.peek(4096)))
                          .captured(1);
            return !address.isEmpty() || backend.state() == QProcess::NotRunning;
        },
        30s));
    const auto stopBackend = qScopeGuard([&backend] {
        backend.kill();
        backend.waitForFinished();
    });
    ASSERT_FALSE(address.isEmpty());

    QProcessEnvironment environment = bareMachine();
    environment.insert(QStringLiteral("KELVRIN_BACKEND_URL"), address);
    TerminalRun run(environment, QStringLiteral(KELVRIN_SOURCE_DIR "/scripts/run.sh"));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(waitForListening(run, 90s)) << run.output().toStdString();
    const QMap<pid_t, QString> running = runProcesses();
    for (const QString &service : services) {
        EXPECT_EQ(running.values().count(service), service == QLatin1String("kelvrin-standin") ? 0 : 1)
            << service.toStdString() << " in " << describe(running).toStdString();
    }
    const QMap<QString, QString> appEnvironment = environmentOf(appOf(running));
    EXPECT_EQ(appEnvironment.value(QStringLiteral("KELVRIN_BACKEND_URL")), address);
    EXPECT_FALSE(appEnvironment.contains(QStringLiteral("KELVRIN_SECRET_PREFIX")));
    EXPECT_TRUE(QFileInfo::exists(home() + QStringLiteral("/.local/share/Kelvrin/kelvrin.lock")));
    EXPECT_FALSE(run.output().contains(QStringLiteral("stand-in"))) << run.output().toStdString();

    run.type("\x03");
    const auto status = run.waitForExit(60s);
    ASSERT_TRUE(status) << run.output().toStdString();
    EXPECT_EQ(*status, 0) << run.output().toStdString();
    EXPECT_TRUE(waitUntil([&] { return runProcesses().isEmpty(); }, 30s)) << describe(runProcesses()).toStdString();
}

// Signed in during one run of the stand-in, the user is still signed in on
// the next: the stand-in keeps its signing secret and its sessions, and a
// keyring the run starts keeps what the app stored there, all in the stand-in's
// own state folder, this user's alone.
TEST_F(RunCommand, AStandInSessionLastsAcrossRuns)
{
    if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
        GTEST_SKIP() << "needs secret-tool (scripts/setup.sh --tests installs it)";
    struct Run
    {
        QString secret;
        QString base;
        QMap<QByteArray, QByteArray> authHeaders;
        QMap<QString, QString> appEnvironment;
    };
    const auto startAndRead = [&](std::unique_ptr<TerminalRun> &run) {
        run = startRun();
        EXPECT_TRUE(run && waitForListening(*run, 90s)) << (run ? run->output().toStdString() : std::string());
        Run seen;
        const QMap<pid_t, QString> running = runProcesses();
        seen.secret = environmentOf(processOf(running, QStringLiteral("kelvrin-standin")))
                          .value(QStringLiteral("COACHING_PROFILE_SIGNING_SECRET"));
        seen.appEnvironment = environmentOf(appOf(running));
        seen.base = seen.appEnvironment.value(QStringLiteral("KELVRIN_AUTH_URL"));
        const QByteArray key = seen.appEnvironment.value(QStringLiteral("KELVRIN_AUTH_KEY")).toUtf8();
        seen.authHeaders = {{"apikey", key}, {"Authorization", "Bearer " + key}};
        return seen;
    };
    const auto stop = [&](TerminalRun &run) {
        run.type("\x03");
        const auto status = run.waitForExit(60s);
        EXPECT_EQ(status, std::optional<int>(0)) << run.output().toStdString();
        EXPECT_TRUE(waitUntil([&] { return runProcesses().isEmpty(); }, 30s)) << describe(runProcesses()).toStdString();
    };
    const auto secretTool = [](const Run &run, const QStringList &arguments, const QByteArray &input) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           run.appEnvironment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("secret-tool"), arguments);
        tool.write(input);
        tool.closeWriteChannel();
        return tool.waitForFinished(20'000) && tool.exitCode() == 0 ? std::optional(tool.readAllStandardOutput())
                                                                     : std::nullopt;
    };
    const QStringList probeItem = {QStringLiteral("service"), QStringLiteral("kelvrin-run-test"),
                                   QStringLiteral("account"), QStringLiteral("probe")};

    std::unique_ptr<TerminalRun> first;
    const Run firstRun = startAndRead(first);
    ASSERT_FALSE(HasFailure());
    EXPECT_GE(firstRun.secret.size(), 16);
    // Signing in as the app does: a code by e-mail, then the code.
    ASSERT_TRUE(askStandIn(firstRun.base + QStringLiteral("/auth/v1/otp"), firstRun.authHeaders,
                           QJsonObject{{QStringLiteral("email"), QStringLiteral("user@example.com")}}));
    const std::optional<QJsonObject> session =
        askStandIn(firstRun.base + QStringLiteral("/auth/v1/verify"), firstRun.authHeaders,
                   QJsonObject{{QStringLiteral("type"), QStringLiteral("email")},
                               {QStringLiteral("email"), QStringLiteral("user@example.com")},
                               {QStringLiteral("token"), QStringLiteral("123456")}});
    ASSERT_TRUE(session);
    const QByteArray accessToken = session->value(QStringLiteral("access_token")).toString().toUtf8();
    const QString refreshToken = session->value(QStringLiteral("refresh_token")).toString();
    ASSERT_FALSE(accessToken.isEmpty());
    ASSERT_TRUE(secretTool(firstRun, QStringList{QStringLiteral("store"), QStringLiteral("--label=probe")} + probeItem,
                           "kept across runs"));
    stop(*first);

    std::unique_ptr<TerminalRun> second;
    const Run secondRun = startAndRead(second);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(secondRun.secret.toStdString(), firstRun.secret.toStdString());
    EXPECT_TRUE(askStandIn(secondRun.base + QStringLiteral("/v2/coaching-profile"), {{"Authorization", "Bearer " + accessToken}}))
        << "the access token of the first run";
    EXPECT_TRUE(askStandIn(secondRun.base + QStringLiteral("/auth/v1/token?grant_type=refresh_token"), secondRun.authHeaders,
                           QJsonObject{{QStringLiteral("refresh_token"), refreshToken}}))
        << "the refresh token of the first run";
    EXPECT_EQ(secretTool(secondRun, QStringList{QStringLiteral("lookup")} + probeItem, QByteArray()),
              std::optional<QByteArray>("kept across runs"));
    stop(*second);

    // What the stand-in keeps is this user's alone.
    const QString state = home() + QStringLiteral("/.local/state/kelvrin-standin");
    QDirIterator kept(state, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (kept.hasNext()) {
        const QFileInfo entry(kept.next());
        EXPECT_EQ(entry.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0)
            << entry.filePath().toStdString();
    }
}

// At the default log level the terminal shows what the run command says and
// nothing routine of the app's: a user reads it for what needs them.
TEST_F(RunCommand, TheTerminalShowsNoRoutineLinesAtTheDefaultLevel)
{
    auto run = startRun();
    ASSERT_TRUE(run);
    ASSERT_TRUE(waitForListening(*run, 90s)) << run->output().toStdString();
    run->type("\x03");
    const auto status = run->waitForExit(60s);
    ASSERT_TRUE(status) << run->output().toStdString();
    EXPECT_EQ(*status, 0);
    // The app's last lines may reach the terminal after it has gone.
    waitUntil([&] { return run->output().contains(QStringLiteral("Quitting on signal 2")); }, 10s);
    QStringList routine;
    for (QString line : run->output().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        line.remove(QStringLiteral("^C"));
        if (!line.startsWith(QLatin1String("kelvrin: ")) && line != QLatin1String("com.kelvrin.app.app: Quitting on signal 2"))
            routine.append(line);
    }
    EXPECT_TRUE(routine.isEmpty()) << routine.join(QLatin1Char('\n')).toStdString();
}

// The self-test the README shows (`scripts/run.sh --test`) is no second start:
// it runs with the run's services, the keyring among them, and says only
// what it checked.
TEST_F(RunCommand, TheSelfTestRunsWithTheRunsServices)
{
    TerminalRun run(bareMachine(), QStringList{QStringLiteral("/bin/bash"),
                                               QStringLiteral(KELVRIN_SOURCE_DIR "/scripts/run.sh"), QStringLiteral("--test")});
    ASSERT_TRUE(run.started());
    const auto status = run.waitForExit(90s);
    ASSERT_TRUE(status) << run.output().toStdString();
    EXPECT_EQ(*status, 0) << run.output().toStdString();
    waitUntil([&] { return run.output().contains(QStringLiteral("Knowledge verified")); }, 10s);
    const QString output = run.output();
    EXPECT_TRUE(output.contains(QStringLiteral("All diagnostics passed"))) << output.toStdString();
    QStringList unexpected;
    for (const QString &line : output.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("kelvrin: ")) && !line.startsWith(QLatin1String("com.kelvrin.app.diagnostics: ")))
            unexpected.append(line);
    }
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(waitUntil([&] { return runProcesses().isEmpty(); }, 30s)) << describe(runProcesses()).toStdString();
}
