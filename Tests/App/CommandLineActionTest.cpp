// "kelvrin --action NAME" as a desktop's shortcut runs it: the program that
// starts for it, where it looks for the app, and how soon the app acts.
#include "CommandLineAction.h"
#include "EnvironmentOverride.h"
#include "HandOverClient.h"
#include "HotkeyTable.h"
#include "KelvrinMigration.h"
#include "SingleInstance.h"
#include "UnixSocket.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

std::string encoded(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

// What the loader maps before main() is most of what the command costs: a
// Qt library alone takes longer to load than the panic hide may.
TEST(CommandLineAction, TheCommandLoadsNoQtLibrary)
{
    QProcess trace;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    trace.setProcessEnvironment(environment);
    trace.start(QStringLiteral(KELVRIN_APP_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(trace.waitForFinished(30'000));
    const QString libraries = QString::fromLocal8Bit(trace.readAllStandardOutput());
    ASSERT_TRUE(libraries.contains(QStringLiteral("libc.so"))) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains(QStringLiteral("libQt"))) << libraries.toStdString();
}

// The command line as a user types it: a name left out is named as missing,
// with the names to choose from; the usage text names the detail levels as
// the app's own menu does.
TEST(CommandLineAction, AMissingNameIsSaidAndTheUsageUsesTheAppsOwnWords)
{
    struct Case
    {
        QStringList arguments;
        int status;
        // In what the command prints, or must not print.
        QStringList says;
        QStringList neverSays;
    };
    const QString names = QStringLiteral("toggle, interview, depth-engineer, depth-architect, depth-executive, minutes, "
                                         "ask-screen, ask, follow-up, panic, click-through");
    const Case cases[] = {
        {{QStringLiteral("--action")}, 2, {QStringLiteral("kelvrin: --action needs the name of an action: ") + names},
         {QStringLiteral("unexpected argument")}},
        {{QStringLiteral("--action=")}, 2, {QStringLiteral("kelvrin: --action needs the name of an action: ") + names},
         {QStringLiteral("there is no action")}},
        {{QStringLiteral("--help")}, 0,
         {QStringLiteral("depth-engineer    First detail level (Ctrl+Alt+7)"),
          QStringLiteral("depth-executive   Third detail level (Ctrl+Alt+9)"),
          QStringLiteral("(in General: Detailed, Balanced and High-level)"),
          QStringLiteral("The keys are named as on a US keyboard")},
         {QStringLiteral("Engineer detail"), QStringLiteral("Architect detail"), QStringLiteral("Executive detail")}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.arguments.join(QLatin1Char(' ')).toStdString());
        QProcess command;
        command.setProcessChannelMode(QProcess::MergedChannels);
        command.start(QStringLiteral(KELVRIN_APP_PATH), each.arguments);
        ASSERT_TRUE(command.waitForFinished(30'000));
        EXPECT_EQ(command.exitCode(), each.status);
        const QString output = QString::fromUtf8(command.readAll());
        for (const QString &text : each.says)
            EXPECT_TRUE(output.contains(text)) << output.toStdString();
        for (const QString &text : each.neverSays)
            EXPECT_FALSE(output.contains(text)) << output.toStdString();
    }
}

// The command finds the app's socket without Qt: the data folder it works out
// must be the app's, however the environment spells it, or the two never
// meet. A relative or non-UTF-8 data home is ignored by both, and a folder
// reached through a link or ".." is the one folder it is.
TEST(CommandLineAction, TheCommandAndTheAppWorkOutOneDataFolderFromTheEnvironment)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QByteArray base = QFile::encodeName(root.path());
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("data"))));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("home"))));
    ASSERT_EQ(::symlink(base.constData(), (base + "/link").constData()), 0);
    // A link one level deeper than where it stands: a step back after it
    // leads elsewhere on the disk than in the letters.
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("deep/inner"))));
    ASSERT_EQ(::symlink((base + "/deep/inner").constData(), (base + "/deeplink").constData()), 0);
    const std::string runtime = encoded(root.path()) + "/runtime";
    const std::string inData = encoded(root.path()) + "/data/Kelvrin";
    const std::string inHome = encoded(root.path()) + "/home/.local/share/Kelvrin";
    struct Case
    {
        const char *name;
        std::optional<QByteArray> dataHome;
        std::optional<QByteArray> home;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"data home", base + "/data", base + "/home", inData},
        {"data home with a trailing slash", base + "/data/", base + "/home", inData},
        {"data home with doubled slashes, dots and a step back", base + "//data/./extra/..", base + "/home", inData},
        {"no data home", std::nullopt, base + "/home", inHome},
        {"empty data home, home with a trailing slash", QByteArray(), base + "/home/", inHome},
        {"home spelled with a step back", std::nullopt, base + "/home/../home", inHome},
        {"relative data home", QByteArray("data"), base + "/home", inHome},
        {"data home that is not UTF-8", base + "/data-\xff\xfe", base + "/home", inHome},
        {"data home through a link", base + "/link/data", base + "/home", inData},
        {"home through a link and a step back", std::nullopt, base + "/link/data/../home", inHome},
        {"data home not made yet, through a deeper link and a step back", base + "/deeplink/../fresh", base + "/home",
         encoded(root.path()) + "/deep/fresh/Kelvrin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const EnvironmentOverride dataHome("XDG_DATA_HOME", c.dataHome);
        const EnvironmentOverride home("HOME", c.home);
        const std::string theCommands = CommandLineAction::dataFolder();
        const std::string theApps = encoded(KelvrinMigration::applicationSupportDirectory());
        EXPECT_EQ(theCommands, c.folder);
        EXPECT_EQ(theApps, c.folder);
        EXPECT_EQ(HandOverClient::runtimeSocketPath(theCommands, runtime), HandOverClient::runtimeSocketPath(theApps, runtime));
        // The app made the folder it named, and no other.
        EXPECT_TRUE(QFileInfo(QFile::decodeName(QByteArray::fromStdString(theApps))).isDir());
    }
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("fresh"))));
}

// Spellings of one folder, which must all name one socket.
TEST(CommandLineAction, EverySpellingOfAFolderCleansToTheSamePath)
{
    const std::string here = encoded(QDir::currentPath());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/b", "/a/b"},
        {"/a/b/", "/a/b"},
        {"//a///b//", "/a/b"},
        {"/a/./b/.", "/a/b"},
        {"/a/c/../b", "/a/b"},
        {"/..", "/"},
        {"/", "/"},
        {"relative/x/..", here + "/relative"},
        {"", here},
    };
    for (const auto &[path, clean] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(HandOverClient::cleanAbsolutePath(path), clean);
    }
}

// The table the command names its actions by is the one the app binds its
// keys from: every key reads back as the key cap it shows.
TEST(CommandLineAction, EveryActionNameHasTheKeyTheAppShows)
{
    const QList<HotkeyBinding> &bindings = HotkeyTable::bindings();
    ASSERT_EQ(bindings.size(), qsizetype(HotkeyNames::all().size()));
    for (const HotkeyBinding &binding : bindings) {
        SCOPED_TRACE(binding.commandName.toStdString());
        EXPECT_EQ(binding.shortcut().toString(QKeySequence::PortableText), binding.keycap());
        const HotkeyName *name = HotkeyNames::byCommandName(binding.commandName.toStdString());
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->action, binding.action);
    }
}

// A request that waits when the app comes to its socket is acted on in that
// same pass of the event loop: the panic hide does not queue behind whatever
// else the loop has to do (a paint, a stream's data) before it reads.
TEST(CommandLineAction, TheAppActsOnAWaitingRequestInThePassThatAcceptsIt)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString data = root.filePath(QStringLiteral("data/Kelvrin"));
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    SingleInstance instance(data, runtime);
    QList<HotkeyAction> ran;
    instance.setOnActionRequested([&](HotkeyAction action) { ran.append(action); });
    ASSERT_EQ(instance.acquire(), SingleInstance::Outcome::Primary);
    QCoreApplication::processEvents();

    const int fd = UnixSocket::connectTo(encoded(instance.socketPath()));
    ASSERT_GE(fd, 0);
    const std::string request = HandOverClient::actionRequest("panic");
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    // Only the listening socket is ready: one pass that waits for it.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(ran, QList<HotkeyAction>{HotkeyAction::Panic});
    pollfd answered = {fd, POLLIN, 0};
    EXPECT_EQ(::poll(&answered, 1, 0), 1) << "the answer is written in that pass too";
    ::close(fd);
}
