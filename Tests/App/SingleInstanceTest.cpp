// Where the single-instance guard keeps its lock and hand-over socket, and
// what a start does when no place can hold them. A second process is played
// by a plain socket client: the lock itself is process-wide.
#include "CommandLineAction.h"
#include "EnvironmentOverride.h"
#include "HandOverClient.h"
#include "HotkeyTable.h"
#include "LogCapture.h"
#include "ProcessTie.h"
#include "SingleInstance.h"
#include "TestEnvironment.h"
#include "UnixSocket.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <future>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir().mkpath(dataFolder()));
        ASSERT_TRUE(QDir().mkpath(runtimeFolder()));
        ASSERT_EQ(::chmod(QFile::encodeName(runtimeFolder()).constData(), 0700), 0);
    }

    QString dataFolder() const { return m_root.filePath(QStringLiteral("data/Kelvrin")); }
    QString runtimeFolder() const { return m_root.filePath(QStringLiteral("runtime")); }

    // Sends a request as another process would, while this thread's event
    // loop lets the instance answer; the answer line, empty when none came.
    static QByteArray ask(const QString &socketPath, const QByteArray &request)
    {
        auto answer = std::async(std::launch::async, [socketPath, request] {
            const int fd = UnixSocket::connectTo(QFile::encodeName(socketPath).toStdString());
            if (fd < 0)
                return QByteArray("(no connection)");
            const std::string line = UnixSocket::exchange(fd, request.toStdString(), HandOverClient::maxAnswerLength,
                                                          std::chrono::steady_clock::now() + 5s);
            ::close(fd);
            return QByteArray::fromStdString(line);
        });
        waitUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }, 10s);
        return answer.get();
    }

    // What a second start sends, and the answer it gets.
    static QByteArray askToShow(const QString &socketPath) { return ask(socketPath, QByteArray::fromStdString(HandOverClient::showRequest())); }
    static bool isShownAnswer(const QByteArray &answer)
    {
        const auto shown = HandOverClient::parseShowAnswer(answer.toStdString());
        return shown && shown->pid == ::getpid();
    }

    static bool isSocket(const QString &path)
    {
        struct stat info = {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
    }

    QTemporaryDir m_root;
};

} // namespace

TEST_F(SingleInstanceTest, TheDataFolderHoldsTheLockAndNamesTheSocketInThePrivateRuntimeFolder)
{
    QString lockPath;
    QString recordPath;
    {
        SingleInstance instance(dataFolder(), runtimeFolder());
        int shown = 0;
        instance.setOnShowRequested([&] { ++shown; });
        ASSERT_EQ(instance.acquire(), SingleInstance::Outcome::Primary);
        lockPath = instance.lockPath();
        recordPath = instance.socketRecordPath();

        // Every start on the folder meets its lock, whatever runtime folder it has.
        EXPECT_EQ(QFileInfo(lockPath).absolutePath(), dataFolder());
        EXPECT_TRUE(QFileInfo::exists(lockPath));
        EXPECT_EQ(QFileInfo(instance.socketPath()).absolutePath(), runtimeFolder());
        EXPECT_TRUE(isSocket(instance.socketPath()));
        EXPECT_EQ(QDir(runtimeFolder()).entryList({QStringLiteral("*.lock")}, QDir::Files).size(), 1)
            << "the runtime folder's lock guards the socket";

        // The record names the socket, and only this user reads it.
        QFile record(recordPath);
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        EXPECT_EQ(record.readAll(), QFile::encodeName(instance.socketPath()) + '\n');
        struct stat info = {};
        ASSERT_EQ(::stat(QFile::encodeName(recordPath).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        EXPECT_TRUE(isShownAnswer(askToShow(instance.socketPath())));
        EXPECT_EQ(shown, 1);
    }
    // A clean exit leaves nothing of the guard's behind.
    EXPECT_FALSE(QFileInfo::exists(lockPath));
    EXPECT_FALSE(QFileInfo::exists(recordPath));
    EXPECT_TRUE(QDir(runtimeFolder()).isEmpty());
}

TEST_F(SingleInstanceTest, ARuntimeFolderOthersCanEnterIsPassedOverForTheDataFolder)
{
    struct Case
    {
        const char *name;
        std::function<QString()> runtime;
    };
    const QList<Case> cases = {
        {"unset", [] { return QString(); }},
        {"missing", [&] { return m_root.filePath(QStringLiteral("gone")); }},
        {"relative", [] { return QStringLiteral("runtime"); }},
        {"open to others",
         [&] {
             const QString open = m_root.filePath(QStringLiteral("open"));
             QDir().mkpath(open);
             ::chmod(QFile::encodeName(open).constData(), 0755);
             return open;
         }},
        {"a file",
         [&] {
             const QString file = m_root.filePath(QStringLiteral("file"));
             QFile(file).open(QIODevice::WriteOnly);
             return file;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SingleInstance instance(dataFolder(), c.runtime());
        ASSERT_EQ(instance.acquire(), SingleInstance::Outcome::Primary);
        EXPECT_EQ(QFileInfo(instance.lockPath()).absolutePath(), dataFolder());
        EXPECT_TRUE(isSocket(instance.socketPath()));
        EXPECT_EQ(QFileInfo(instance.socketPath()).absolutePath(), dataFolder());
        EXPECT_TRUE(isShownAnswer(askToShow(instance.socketPath())));
    }
}

TEST_F(SingleInstanceTest, WithNoFolderToHoldTheLockTheAppRunsUnguardedAndSaysSoOnce)
{
    // A file where the data folder should be, as a read-only home or a full disk leaves it.
    ASSERT_TRUE(QDir(dataFolder()).removeRecursively());
    QFile blocker(dataFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    LogCapture log;
    SingleInstance instance(dataFolder(), m_root.filePath(QStringLiteral("no-runtime")));
    EXPECT_EQ(instance.acquire(), SingleInstance::Outcome::Unguarded);
    EXPECT_EQ(log.ourMessagesContaining(QStringLiteral("single-instance lock")).size(), 1);
}

TEST_F(SingleInstanceTest, AFailedListenIsLogged)
{
    QString socketPath;
    {
        SingleInstance first(dataFolder(), runtimeFolder());
        ASSERT_EQ(first.acquire(), SingleInstance::Outcome::Primary);
        socketPath = first.socketPath();
    }
    // Something that is no socket file and cannot be cleared away takes the name.
    ASSERT_TRUE(QDir().mkpath(socketPath + QStringLiteral("/occupied")));

    LogCapture log;
    SingleInstance instance(dataFolder(), runtimeFolder());
    ASSERT_EQ(instance.acquire(), SingleInstance::Outcome::Primary);
    const auto warnings = log.ourMessagesContaining(QStringLiteral("Cannot listen on"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings.front().type, QtWarningMsg);
    EXPECT_FALSE(QFileInfo::exists(instance.socketRecordPath())) << "no start is sent to a socket nobody listens on";
}

// A peer that sends something other than the one short request, however much
// and however slowly, is let go at once: nothing of it is stored, and a real
// second start is still answered.
TEST_F(SingleInstanceTest, APeerThatSendsSomethingElseIsLetGo)
{
    SingleInstance instance(dataFolder(), runtimeFolder());
    int shown = 0;
    instance.setOnShowRequested([&] { ++shown; });
    ASSERT_EQ(instance.acquire(), SingleInstance::Outcome::Primary);
    for (const QByteArray &start : {QByteArray(4 * 1024 * 1024, 'x'), QByteArray("sho"), QByteArray("no\n")}) {
        // Connected as any process would, whatever the path's length.
        QLocalSocket peer;
        const int fd = UnixSocket::connectTo(QFile::encodeName(instance.socketPath()).toStdString());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(peer.setSocketDescriptor(fd));
        peer.write(start);
        if (start == "sho") {
            // Not yet the whole request: the connection waits for the rest.
            peer.flush();
            EXPECT_FALSE(waitUntil([&] { return peer.state() != QLocalSocket::ConnectedState; }, 300ms));
            peer.write(QByteArray(64 * 1024, 'w'));
        }
        EXPECT_TRUE(waitUntil([&] { return peer.state() != QLocalSocket::ConnectedState; }, 5s)) << start.left(8).data();
    }
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(isShownAnswer(askToShow(instance.socketPath())));
    EXPECT_EQ(shown, 1);
}

// A folder deep enough that no socket address holds a path in it (a long
// TMPDIR, a deep home): the app listens there all the same, only this user
// may connect, and a start with another runtime folder or none reaches it.
TEST_F(SingleInstanceTest, SocketsInFoldersTooDeepForAnAddressAreListenedOnAndReached)
{
    const QString deep = m_root.filePath(QString(110, QLatin1Char('d')));
    struct Case
    {
        const char *name;
        QString data;
        QString runtime;
    };
    const QList<Case> cases = {
        {"deep runtime folder", dataFolder(), deep + QStringLiteral("/runtime")},
        {"deep data folder, no runtime folder", deep + QStringLiteral("/data/Kelvrin"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(c.data));
        if (!c.runtime.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(c.runtime));
            ASSERT_EQ(::chmod(QFile::encodeName(c.runtime).constData(), 0700), 0);
        }
        SingleInstance instance(c.data, c.runtime);
        QList<HotkeyAction> ran;
        instance.setOnActionRequested([&](HotkeyAction action) { ran.append(action); });
        ASSERT_EQ(instance.acquire(), SingleInstance::Outcome::Primary);
        const QString socket = instance.socketPath();
        EXPECT_GT(QFile::encodeName(socket).size(), UnixSocket::maxDirectPathLength());
        struct stat info = {};
        ASSERT_EQ(::lstat(QFile::encodeName(socket).constData(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        auto reply = std::async(std::launch::async, [&] {
            return HandOverClient::ask(QFile::encodeName(c.data).toStdString(), {}, HandOverClient::showRequest(),
                                       std::chrono::steady_clock::now() + 5s, false);
        });
        waitUntil([&] { return reply.wait_for(0s) == std::future_status::ready; }, 10s);
        const HandOverClient::Reply answered = reply.get();
        EXPECT_EQ(answered.socketPath, QFile::encodeName(socket).toStdString()) << "found through the data folder's record";
        EXPECT_TRUE(isShownAnswer(QByteArray::fromStdString(answered.answer))) << answered.answer;
        EXPECT_EQ(ask(socket, QByteArray::fromStdString(HandOverClient::actionRequest("panic"))),
                  QByteArray::fromStdString(HandOverClient::actionDone()));
        EXPECT_EQ(ran, QList<HotkeyAction>{HotkeyAction::Panic});
    }
}

TEST_F(SingleInstanceTest, AnActionRunsInTheAppOnlyWhenTheRequestNamesOneOfTheHotKeys)
{
    SingleInstance instance(dataFolder(), runtimeFolder());
    // A vector: QList compares two empty lists with a null memcmp operand.
    std::vector<HotkeyAction> ran;
    instance.setOnActionRequested([&](HotkeyAction action) { ran.push_back(action); });
    ASSERT_EQ(instance.acquire(), SingleInstance::Outcome::Primary);
    struct Case
    {
        QByteArray request;
        QByteArray answer;
        std::vector<HotkeyAction> ran;
    };
    const QList<Case> cases = {
        {"action panic\n", "done\n", {HotkeyAction::Panic}},
        {"action follow-up\n", "done\n", {HotkeyAction::FollowUp}},
        {"action depth-architect\n", "done\n", {HotkeyAction::DepthArchitect}},
        {"action reboot\n", "", {}},
        {"action  panic\n", "", {}},
        {"action PANIC\n", "", {}},
        {"action panic\nshow\n", "done\n", {HotkeyAction::Panic}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request.constData());
        ran.clear();
        EXPECT_EQ(ask(instance.socketPath(), c.request), c.answer);
        EXPECT_EQ(ran, c.ran);
    }
}

namespace {

struct CommandResult
{
    int status = -1;
    QString out;
    QString err;
};

// "kelvrin ARGS..." through the command's own entry, on another thread, while
// this one's event loop lets the instance answer.
CommandResult runCommand(QList<QByteArray> arguments)
{
    arguments.prepend("kelvrin");
    auto running = std::async(std::launch::async, [arguments] {
        std::vector<QByteArray> copies(arguments.cbegin(), arguments.cend());
        std::vector<char *> argv;
        for (QByteArray &argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::FILE *out = std::tmpfile();
        std::FILE *err = std::tmpfile();
        CommandResult result;
        result.status = CommandLineAction::run(int(copies.size()), argv.data(), out, err);
        const auto read = [](std::FILE *file) {
            std::rewind(file);
            QByteArray text;
            char buffer[512];
            std::size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                text.append(buffer, qsizetype(got));
            std::fclose(file);
            return QString::fromLocal8Bit(text);
        };
        result.out = read(out);
        result.err = read(err);
        return result;
    });
    waitUntil([&] { return running.wait_for(0s) == std::future_status::ready; }, 10s);
    return running.get();
}

} // namespace

TEST_F(SingleInstanceTest, TheActionCommandHandsItsActionToTheRunningAppAndSaysSoWhenNoneRuns)
{
    const EnvironmentOverride data("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("data"))));
    const EnvironmentOverride runtime("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder()));
    ASSERT_EQ(CommandLineAction::dataFolder(), QFile::encodeName(dataFolder()).toStdString());

    const CommandResult alone = runCommand({"--action", "panic"});
    EXPECT_EQ(alone.status, 1);
    EXPECT_TRUE(alone.err.contains(QStringLiteral("Kelvrin is not running"))) << alone.err.toStdString();
    EXPECT_TRUE(QDir(dataFolder()).isEmpty()) << "nothing was started for it";

    SingleInstance instance(dataFolder(), runtimeFolder());
    std::vector<HotkeyAction> ran;
    instance.setOnActionRequested([&](HotkeyAction action) { ran.push_back(action); });
    ASSERT_EQ(instance.acquire(), SingleInstance::Outcome::Primary);
    for (const QList<QByteArray> &arguments : {QList<QByteArray>{"--action", "panic"}, QList<QByteArray>{"--action=toggle"}}) {
        const CommandResult done = runCommand(arguments);
        EXPECT_EQ(done.status, 0) << done.err.toStdString();
        EXPECT_TRUE(done.err.isEmpty()) << done.err.toStdString();
    }
    EXPECT_EQ(ran, (std::vector<HotkeyAction>{HotkeyAction::Panic, HotkeyAction::ToggleOverlay}));

    // A wrong command line says what is right, and sends nothing.
    ran.clear();
    const CommandResult unknown = runCommand({"--action", "reboot"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("panic, click-through"))) << unknown.err.toStdString();
    EXPECT_EQ(runCommand({"--action"}).status, 2);
    const CommandResult help = runCommand({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const HotkeyBinding &binding : HotkeyTable::bindings())
        EXPECT_TRUE(help.out.contains(binding.commandName + QLatin1Char(' '))) << binding.commandName.toStdString();
    EXPECT_TRUE(ran.empty());
}

// A lock file that names no holder (emptied by a crash while it was written)
// blocks nobody when nobody holds it; one that a live start holds stays.
TEST_F(SingleInstanceTest, ALockFileThatNamesNoHolderIsTakenOverOnlyWhenNobodyHoldsIt)
{
    const QString lockPath = dataFolder() + QStringLiteral("/kelvrin.lock");
    struct Case
    {
        const char *name;
        QByteArray content;
        bool held;
        SingleInstance::Outcome outcome;
    };
    const QList<Case> cases = {
        {"empty", "", false, SingleInstance::Outcome::Primary},
        {"not a lock", "garbage\n", false, SingleInstance::Outcome::Primary},
        {"empty and held", "", true, SingleInstance::Outcome::PrimaryNotAnswering},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile lock(lockPath);
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
            lock.write(c.content);
        }
        int holder = -1;
        if (c.held) {
            holder = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        {
            SingleInstance instance(dataFolder(), runtimeFolder());
            EXPECT_EQ(instance.acquire(), c.outcome);
        }
        if (c.held) {
            EXPECT_TRUE(QFileInfo::exists(lockPath)) << "a held lock is left alone";
            ::close(holder);
            QFile::remove(lockPath);
        }
        EXPECT_FALSE(QFileInfo::exists(lockPath));
    }
}

// Two apps of the user on two data folders, and a desktop session whose own
// data folder has none: the panic key, with nothing to say which app it is
// for, reaches both of them.
TEST_F(SingleInstanceTest, PanicWithNothingToNameItsAppReachesEveryAppOfTheUser)
{
    const QString first = m_root.filePath(QStringLiteral("first/Kelvrin"));
    const QString second = m_root.filePath(QStringLiteral("second/Kelvrin"));
    ASSERT_TRUE(QDir().mkpath(first));
    ASSERT_TRUE(QDir().mkpath(second));
    std::vector<HotkeyAction> ranFirst;
    std::vector<HotkeyAction> ranSecond;
    SingleInstance firstApp(first, runtimeFolder());
    SingleInstance secondApp(second, runtimeFolder());
    firstApp.setOnActionRequested([&](HotkeyAction action) { ranFirst.push_back(action); });
    secondApp.setOnActionRequested([&](HotkeyAction action) { ranSecond.push_back(action); });
    ASSERT_EQ(firstApp.acquire(), SingleInstance::Outcome::Primary);
    ASSERT_EQ(secondApp.acquire(), SingleInstance::Outcome::Primary);

    const EnvironmentOverride data("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("session"))));
    const EnvironmentOverride runtime("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder()));
    const CommandResult panic = runCommand({"--action", "panic"});
    EXPECT_EQ(panic.status, 0) << panic.err.toStdString();
    EXPECT_EQ(ranFirst, std::vector<HotkeyAction>{HotkeyAction::Panic});
    EXPECT_EQ(ranSecond, std::vector<HotkeyAction>{HotkeyAction::Panic});

    // Any other action goes to the app the command names (as the stored
    // shortcuts do), by any spelling of its folder; with two running and
    // none named, it says how to name one and does nothing.
    ranFirst.clear();
    ranSecond.clear();
    const CommandResult unnamed = runCommand({"--action", "toggle"});
    EXPECT_EQ(unnamed.status, 1);
    EXPECT_TRUE(unnamed.err.contains(QStringLiteral("--data-folder"))) << unnamed.err.toStdString();
    const QByteArray firstSpelledOtherwise = QFile::encodeName(m_root.filePath(QStringLiteral("second/../first/Kelvrin/")));
    const CommandResult named = runCommand({"--action", "toggle", "--data-folder", firstSpelledOtherwise});
    EXPECT_EQ(named.status, 0) << named.err.toStdString();
    EXPECT_EQ(ranFirst, std::vector<HotkeyAction>{HotkeyAction::ToggleOverlay});
    EXPECT_TRUE(ranSecond.empty());
    const CommandResult nobodyThere =
        runCommand({"--action=toggle", "--data-folder=" + QFile::encodeName(m_root.filePath(QStringLiteral("session/Kelvrin")))});
    EXPECT_EQ(nobodyThere.status, 1);
    EXPECT_TRUE(nobodyThere.err.contains(QStringLiteral("Kelvrin is not running on the data folder"))) << nobodyThere.err.toStdString();
}

// An app started outside the desktop's session (cron, su, a runtime folder
// of its own) links its socket into the login session's runtime folder: a
// command from the session finds it there, once however many names lead to
// it, and the link goes with the app.
TEST_F(SingleInstanceTest, AnAppStartedOutsideTheSessionIsFoundThroughTheLoginSessionsFolder)
{
    const QString login = m_root.filePath(QStringLiteral("login"));
    ASSERT_TRUE(QDir().mkpath(login));
    ASSERT_EQ(::chmod(QFile::encodeName(login).constData(), 0700), 0);
    const std::vector<std::string> both = {QFile::encodeName(runtimeFolder()).toStdString(), QFile::encodeName(login).toStdString()};
    {
        SingleInstance instance(dataFolder(), runtimeFolder());
        instance.setLoginRuntimeFolder(login);
        std::vector<HotkeyAction> ran;
        instance.setOnActionRequested([&](HotkeyAction action) { ran.push_back(action); });
        ASSERT_EQ(instance.acquire(), SingleInstance::Outcome::Primary);
        EXPECT_EQ(QFileInfo(instance.socketPath()).absolutePath(), runtimeFolder());
        const QStringList links = QDir(login).entryList(QDir::System | QDir::NoDotAndDotDot);
        ASSERT_EQ(links.size(), 1) << links.join(' ').toStdString();
        EXPECT_EQ(QFile::symLinkTarget(login + QLatin1Char('/') + links.first()), instance.socketPath());

        const auto reached = HandOverClient::connectToEveryApp({both.back()}, {}, nullptr);
        ASSERT_EQ(reached.size(), 1u);
        for (const auto &connection : reached)
            ::close(connection.fd);
        const auto once = HandOverClient::connectToEveryApp(both, {}, nullptr);
        EXPECT_EQ(once.size(), 1u) << "the socket and the link to it are one app";
        for (const auto &connection : once)
            ::close(connection.fd);
        QCoreApplication::processEvents();

        // A second start with neither the runtime folder nor the record finds it there too.
        ASSERT_TRUE(QFile::remove(instance.socketRecordPath()));
        auto reply = std::async(std::launch::async, [&] {
            return HandOverClient::ask(QFile::encodeName(dataFolder()).toStdString(), {both.back()},
                                       HandOverClient::actionRequest("panic"), std::chrono::steady_clock::now() + 5s, false);
        });
        waitUntil([&] { return reply.wait_for(0s) == std::future_status::ready; }, 10s);
        EXPECT_EQ(reply.get().answer, HandOverClient::actionDone());
        EXPECT_EQ(ran, std::vector<HotkeyAction>{HotkeyAction::Panic});
    }
    EXPECT_TRUE(QDir(login).isEmpty()) << "the link goes with the app";
}

namespace {

// A process of another account (nobody) that serves a socket in a folder of
// its own and answers every request as the app would, holding the data
// folder's lock as a running app does. Only root can start one.
class ForeignServer
{
public:
    static constexpr uid_t nobody = 65534;

    ForeignServer(const QString &folder, const QString &lockPath)
        : m_socketPath(folder + QStringLiteral("/app.socket"))
    {
        const QByteArray folderName = QFile::encodeName(folder);
        const QByteArray socketName = QFile::encodeName(m_socketPath);
        const QByteArray lockName = QFile::encodeName(lockPath);
        if (::mkdir(folderName.constData(), 0700) != 0 || ::chown(folderName.constData(), nobody, nobody) != 0)
            return;
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only system calls from here on.
            ::close(ready[0]);
            const int lock = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(1);
            // After the change of user, which clears the request.
            ProcessTie::inForkedChild(parent);
            const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, socketName.constData(), std::size_t(socketName.size()));
            if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
                || ::chmod(socketName.constData(), 0666) != 0 || ::listen(listener, 8) != 0)
                ::_exit(1);
            [[maybe_unused]] const ssize_t told = ::write(ready[1], "r", 1);
            for (;;) {
                const int peer = ::accept(listener, nullptr, nullptr);
                if (peer < 0)
                    continue;
                char request[64] = {};
                [[maybe_unused]] const ssize_t got = ::read(peer, request, sizeof request - 1);
                const char *answer = request[0] == 's' ? "shown 4242 :99\n" : "done\n";
                // A peer that left without reading must not end the server.
                [[maybe_unused]] const ssize_t sent = ::send(peer, answer, std::strlen(answer), MSG_NOSIGNAL);
                ::close(peer);
            }
        }
        ::close(ready[1]);
        char told = 0;
        m_ready = m_pid > 0 && ::read(ready[0], &told, 1) == 1;
        ::close(ready[0]);
    }

    ~ForeignServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool ready() const { return m_ready; }
    QString socketPath() const { return m_socketPath; }

private:
    QString m_socketPath;
    pid_t m_pid = -1;
    bool m_ready = false;
};

} // namespace

// Where another account could put a socket of its own in the app's place
// (here it swaps the data folder's record for one naming its socket), the
// action command and a second start both see that the socket is not this
// user's and send it nothing.
TEST_F(SingleInstanceTest, TheCommandAndASecondStartTrustOnlyASocketOfThisUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can serve a socket as another account";
    ASSERT_EQ(::chmod(QFile::encodeName(m_root.path()).constData(), 0711), 0);
    ForeignServer foreign(m_root.filePath(QStringLiteral("foreign")), dataFolder() + QStringLiteral("/kelvrin.lock"));
    ASSERT_TRUE(foreign.ready());
    {
        QFile record(dataFolder() + QStringLiteral("/kelvrin.socket-path"));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write(QFile::encodeName(foreign.socketPath()) + '\n');
    }

    const EnvironmentOverride data("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("data"))));
    const EnvironmentOverride runtime("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder()));
    const CommandResult panic = runCommand({"--action", "panic"});
    EXPECT_EQ(panic.status, 1) << "the other account's \"done\" is no panic hide";
    EXPECT_TRUE(panic.err.contains(foreign.socketPath())) << panic.err.toStdString();
    EXPECT_TRUE(panic.err.contains(QStringLiteral("another account"))) << panic.err.toStdString();

    SingleInstance secondStart(dataFolder(), runtimeFolder());
    EXPECT_EQ(secondStart.acquire(), SingleInstance::Outcome::PrimaryNotAnswering);
    EXPECT_TRUE(secondStart.stopReason().contains(foreign.socketPath())) << secondStart.stopReason().toStdString();
}

// The app answers only this user's processes: a peer of another account that
// gets to its socket (here the socket and its folders are opened to everyone)
// is let go without a word, and nothing runs.
TEST_F(SingleInstanceTest, TheAppAnswersNoProcessOfAnotherAccount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can connect as another account";
    SingleInstance instance(dataFolder(), runtimeFolder());
    std::vector<HotkeyAction> ran;
    instance.setOnActionRequested([&](HotkeyAction action) { ran.push_back(action); });
    ASSERT_EQ(instance.acquire(), SingleInstance::Outcome::Primary);
    const QByteArray socket = QFile::encodeName(instance.socketPath());
    ASSERT_LE(socket.size(), UnixSocket::maxDirectPathLength());
    for (const QString &open : {m_root.path(), runtimeFolder()})
        ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0711), 0);
    ASSERT_EQ(::chmod(socket.constData(), 0666), 0);

    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        char outcome = 'x';
        if (::setgid(ForeignServer::nobody) == 0 && ::setuid(ForeignServer::nobody) == 0) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, socket.constData(), std::size_t(socket.size()));
            outcome = 'c';
            if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                static const char request[] = "action panic\n";
                // The app may have let go already.
                [[maybe_unused]] const ssize_t sent = ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
                pollfd answer = {fd, POLLIN, 0};
                char byte = 0;
                outcome = ::poll(&answer, 1, 3000) == 1 && ::read(fd, &byte, 1) == 1 ? 'a' : 'n';
            }
        }
        [[maybe_unused]] const ssize_t told = ::write(result[1], &outcome, 1);
        ::_exit(0);
    }
    ::close(result[1]);
    char outcome = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            pollfd told = {result[0], POLLIN, 0};
            return ::poll(&told, 1, 0) == 1 && ::read(result[0], &outcome, 1) == 1;
        },
        10s));
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(outcome, 'n') << "a: answered, c: could not connect, n: no answer";
    EXPECT_TRUE(ran.empty());
}

// A data folder that another account owns, or can change (it or a folder
// above it can be written by others), is refused by name: whatever it holds
// may be theirs.
TEST_F(SingleInstanceTest, TheCommandRefusesADataFolderAnotherAccountCanChange)
{
    const QString home = m_root.filePath(QStringLiteral("shared"));
    const QString folder = home + QStringLiteral("/Kelvrin");
    const auto setMode = [](const QString &path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; };
    struct Case
    {
        const char *name;
        std::function<bool()> arrange;
        QString named; // the folder the refusal names; empty: not refused
        bool needsRoot;
    };
    const QList<Case> cases = {
        {"data folder open to every account", [&] { return setMode(home, 0700) && setMode(folder, 0777); }, folder, false},
        {"data home open to every account", [&] { return setMode(home, 0777) && setMode(folder, 0700); }, home, false},
        {"data home open to every account but sticky, as /tmp is",
         [&] { return setMode(home, 01777) && setMode(folder, 0700); }, QString(), false},
        {"data folder of another account",
         [&] { return setMode(home, 0700) && ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0; }, folder,
         true},
    };
    ASSERT_TRUE(QDir().mkpath(folder));
    const EnvironmentOverride data("XDG_DATA_HOME", QFile::encodeName(home));
    const EnvironmentOverride runtime("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        ASSERT_TRUE(c.arrange());
        const CommandResult panic = runCommand({"--action", "panic"});
        EXPECT_EQ(panic.status, 1);
        if (c.named.isEmpty()) {
            EXPECT_TRUE(panic.err.contains(QStringLiteral("Kelvrin is not running"))) << panic.err.toStdString();
        } else {
            EXPECT_TRUE(panic.err.contains(QStringLiteral("%1 ").arg(c.named)) || panic.err.contains(c.named + QLatin1Char(':')))
                << panic.err.toStdString();
            EXPECT_TRUE(panic.err.contains(QStringLiteral("another account"))) << panic.err.toStdString();
        }
    }
}
