// The run command as a user starts it from a terminal on a bare machine: no
// display, session bus, keyring or audio server, so it starts each of them
// and the stand-in for the run. Every way the run can end leaves the app's own
// exit status and no process of the run behind; two runs with one home leave
// one app. The command starts what the build folder holds (it builds nothing).
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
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

// The run command in a pseudo-terminal of its own: it leads the terminal's
// session and is its foreground process group, as a command typed into a
// terminal window is.
class TerminalRun
{
public:
    TerminalRun(const QProcessEnvironment &environment, const QString &script)
    {
        // Everything the child needs is made before the fork: after it, only
        // async-signal-safe calls.
        std::vector<QByteArray> strings = {"bash", QFile::encodeName(script)};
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

        m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            // A terminal's shell starts a command with the signals at their defaults.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD})
                ::signal(number, SIG_DFL);
            if (::chdir(workingFolder.constData()) == 0)
                ::execve("/bin/bash", argv.data(), envp.data());
            ::_exit(127);
        }
        if (m_master >= 0)
            ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }

    ~TerminalRun()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        closeTerminal();
    }

    bool started() const { return m_pid > 0 && m_master >= 0; }
    pid_t pid() const { return m_pid; }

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
        if (m_status || m_pid <= 0)
            return true;
        int raw = 0;
        if (::waitpid(m_pid, &raw, WNOHANG) != m_pid)
            return false;
        m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return true;
    }

    pid_t m_pid = -1;
    int m_master = -1;
    QByteArray m_output;
    std::optional<int> m_status;
};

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
        for (const char *tool : {"Xvfb", "xauth", "dbus-daemon", "dbus-send", "pulseaudio", "pactl", "gnome-keyring-daemon",
                                 "setsid"}) {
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
    QMap<pid_t, QString> runProcesses() const
    {
        const QByteArray ours = "TMPDIR=" + QFile::encodeName(temporaryFolder()) + '\0';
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
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (stat.open(QIODevice::ReadOnly)) {
                const QByteArray line = stat.readAll();
                const qsizetype close = line.lastIndexOf(')');
                if (close > 0 && line.mid(close + 2, 1) == "Z")
                    continue;
            }
            found.insert(pid, QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget()).fileName());
        }
        return found;
    }

    pid_t appOf(const QMap<pid_t, QString> &processes) const
    {
        for (auto it = processes.cbegin(); it != processes.cend(); ++it) {
            if (it.value() == QLatin1String("kelvrin"))
                return it.key();
        }
        return 0;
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

// The app has taken its hot keys: it has set up its handling of termination
// requests by then.
const QRegularExpression appIsUp(QStringLiteral("hotkeys"));

// Every service the command starts on a bare machine, beside the app.
const QStringList services = {QStringLiteral("dbus-daemon"), QStringLiteral("gnome-keyring-daemon"),
                              QStringLiteral("pulseaudio"), QStringLiteral("Xvfb"), QStringLiteral("kelvrin-standin")};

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

} // namespace

TEST_P(RunCommandEnding, TheAppQuitsOnceInOrderAndEveryServiceStops)
{
    const Ending &ending = GetParam();
    auto run = startRun();
    ASSERT_TRUE(run);
    ASSERT_TRUE(run->waitForOutput(appIsUp, 90s)) << run->output().toStdString();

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
                   if (run.waitForOutput(QRegularExpression(QStringLiteral("Quitting on signal")), 30s))
                       ::kill(app, SIGSTOP);
                   std::this_thread::sleep_for(2500ms);
                   ::kill(run.pid(), SIGCONT);
                   // Its copy of SIGTERM waits for the app (that of SIGHUP may come later).
                   waitUntil([&] { return (pendingSignals(app) & signalBit(SIGTERM)) != 0 || ::kill(app, 0) != 0; }, 30s);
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
    ASSERT_TRUE(first->waitForOutput(appIsUp, 90s)) << first->output().toStdString();
    const pid_t app = appOf(runProcesses());
    ASSERT_NE(app, 0);

    // Without XDG_RUNTIME_DIR each run makes a runtime folder of its own.
    auto second = startRun();
    ASSERT_TRUE(second);
    const auto status = second->waitForExit(60s);
    ASSERT_TRUE(status) << "the second run goes on: " << describe(runProcesses()).toStdString() << "\n"
                        << second->output().toStdString();
    EXPECT_EQ(*status, 0) << second->output().toStdString();
    // It says where the app it handed over to shows: the first run's own
    // display, which is not the one of the second's terminal.
    const std::optional<HeadlessRun> firstRun = headlessRunOf(first->output());
    ASSERT_TRUE(firstRun);
    const QString said = second->output();
    EXPECT_TRUE(said.contains(QStringLiteral("Kelvrin is already running (pid %1, display %2); its overlay was brought forward")
                                  .arg(app)
                                  .arg(firstRun->display)))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("display %1 is not this terminal's").arg(firstRun->display))) << said.toStdString();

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
        ASSERT_TRUE(run.waitForOutput(appIsUp, 50s)) << run.output().toStdString();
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
    ASSERT_TRUE(run.waitForOutput(appIsUp, 90s)) << run.output().toStdString();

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
