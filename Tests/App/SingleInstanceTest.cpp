// Where the single-instance guard keeps its lock and hand-over socket, and
// what a start does when no place can hold them. A second process is played
// by a plain socket client: the lock itself is process-wide.
#include "LogCapture.h"
#include "SingleInstance.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <sys/stat.h>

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

    // What a second start sends, and the answer it gets.
    static QByteArray askToShow(const QString &socketPath)
    {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (!socket.waitForConnected(2000))
            return {};
        socket.write("show\n");
        QByteArray answer;
        waitUntil([&] {
            answer += socket.readAll();
            return answer.contains('\n') || socket.state() != QLocalSocket::ConnectedState;
        });
        return answer;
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

        EXPECT_EQ(askToShow(instance.socketPath()), "shown\n");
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
        EXPECT_EQ(askToShow(instance.socketPath()), "shown\n");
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
        QLocalSocket peer;
        peer.connectToServer(instance.socketPath());
        ASSERT_TRUE(peer.waitForConnected(2000));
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
    EXPECT_EQ(askToShow(instance.socketPath()), "shown\n");
    EXPECT_EQ(shown, 1);
}
