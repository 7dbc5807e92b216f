// The kelvrin executable started as a user starts it: a second start, a start
// after a killed one, and a termination request while listening. Each test
// runs the real program on the test display (with a window manager), audio
// server and bus, with data and settings folders of its own.
#include "OverlayGeometry.h"
#include "PrivateXDisplay.h"
#include "ProcessTie.h"
#include "ShellFixture.h"
#include "SqliteConnection.h"
#include "SqliteStatement.h"
#include "StandInSecretService.h"
#include "SupabaseSession.h"
#include "TestAudioServer.h"
#include "TestEnvironment.h"
#include "X11Session.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

// Where presses landed on the window it watches, in screen coordinates.
class PressRecorder : public QObject
{
public:
    QList<QPoint> presses;

    bool landedAt(const QPoint &point) const { return presses.contains(point); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            presses.append(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        return false;
    }
};

struct Geometry
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class AppProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString reason;
        if (!m_session.start(&reason))
            GTEST_SKIP() << reason.toStdString();
        ASSERT_TRUE(m_home.isValid());
        // A returning user: the first-run sheet would be one more window titled "Kelvrin".
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("didCompleteOnboarding"), true);
        // A runtime folder of the test's own holds the app's lock and socket.
        ASSERT_TRUE(QDir().mkpath(runtimeFolder()));
        ASSERT_TRUE(QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void TearDown() override
    {
        for (const auto &process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QString dataFolder() const { return m_home.path() + QStringLiteral("/data/Kelvrin"); }
    QString settingsFile() const { return m_home.path() + QStringLiteral("/config/com.kelvrin.app.ini"); }
    QString runtimeFolder() const { return m_home.path() + QStringLiteral("/runtime"); }

    QStringList lockFiles() const
    {
        return QDir(runtimeFolder()).entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.path() + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The audio server stays where the services' runtime folder has it.
        if (!environment.contains(QStringLiteral("PULSE_SERVER")) && environment.contains(QStringLiteral("XDG_RUNTIME_DIR")))
            environment.insert(QStringLiteral("PULSE_SERVER"),
                               QStringLiteral("unix:") + environment.value(QStringLiteral("XDG_RUNTIME_DIR"))
                                   + QStringLiteral("/pulse/native"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        // What the toolkit leaves in the temporary folder (a runtime folder of
        // its own when the app has none) goes with the test's.
        environment.insert(QStringLiteral("TMPDIR"), m_home.path());
        environment.insert(QStringLiteral("KELVRIN_SECRET_PREFIX"), QStringLiteral("process-test-"));
        // No remote service: every address is a closed port on loopback.
        for (const char *name : {"KELVRIN_BACKEND_URL", "KELVRIN_AUTH_URL", "KELVRIN_UPDATE_FEED_URL",
                                 "KELVRIN_NEWS_RSS_URL", "KELVRIN_SEC_SEARCH_URL"})
            environment.insert(QString::fromLatin1(name), QStringLiteral("http://127.0.0.1:9"));
        environment.insert(QStringLiteral("KELVRIN_REALTIME_URL"), QStringLiteral("ws://127.0.0.1:9"));
        environment.insert(QStringLiteral("KELVRIN_AUTH_KEY"), QStringLiteral("process-test-key"));
        return environment;
    }

    QProcess *start() { return start(environment()); }

    QProcess *start(const QProcessEnvironment &environment, const QStringList &arguments = {},
                    std::function<void()> childModifier = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        ProcessTie::toThisProcess(*process, childModifier);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setStandardOutputFile(m_home.path() + QStringLiteral("/kelvrin-%1.log").arg(m_processes.size()));
        process->start(QStringLiteral(KELVRIN_APP_PATH), arguments);
        if (!process->waitForStarted(10'000))
            return nullptr;
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    // The process's panel while it is mapped (its largest window of that
    // title: an alert has the same one); empty otherwise.
    static QString shownPanel(const QProcess &process)
    {
        const auto found = X11Session::run(QStringLiteral("xdotool"),
                                           {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                            QString::number(process.processId()), QStringLiteral("--name"),
                                            QStringLiteral("^Kelvrin$")});
        QString panel;
        int largest = 0;
        for (const QString &window : found.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const Geometry geometry = geometryOf(window);
            if (geometry.width * geometry.height > largest) {
                largest = geometry.width * geometry.height;
                panel = window;
            }
        }
        return panel;
    }

    static bool waitForPanel(const QProcess &process, bool shown)
    {
        return waitUntil([&] { return shownPanel(process).isEmpty() != shown; }, 30s);
    }

    static Geometry geometryOf(const QString &window)
    {
        Geometry geometry;
        const QString shell = X11Session::run(QStringLiteral("xdotool"),
                                              {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
                                  .value_or(QString());
        const auto value = [&](const char *name) {
            const QRegularExpression pattern(QStringLiteral("^%1=(-?\\d+)$").arg(QString::fromLatin1(name)),
                                             QRegularExpression::MultilineOption);
            return pattern.match(shell).captured(1).toInt();
        };
        geometry.x = value("X");
        geometry.y = value("Y");
        geometry.width = value("WIDTH");
        geometry.height = value("HEIGHT");
        return geometry;
    }

    // Opens the menu of the process's panel with a right click and chooses the
    // entry `fromBottom` places up from its end, with the keyboard. The click
    // goes to the middle of the panel, or with `onTheHeader` to its top row,
    // where no advice card is (a card's text has a menu of its own).
    static void chooseFromPanelMenu(const QProcess &process, int fromBottom, bool onTheHeader = false)
    {
        const Geometry panel = geometryOf(shownPanel(process));
        const int windowsBefore = int(shownWindows(process).size());
        const int y = onTheHeader ? panel.y + 14 : panel.y + panel.height / 2;
        // On a loaded display a right-click now and then opens no menu (seen
        // right after an earlier choice from it); a user clicks again, and so
        // does the test.
        bool opened = false;
        for (int click = 0; click < 3 && !opened; ++click) {
            X11Session::run(QStringLiteral("xdotool"),
                            {QStringLiteral("mousemove"), QString::number(panel.x + panel.width / 2),
                             QString::number(y), QStringLiteral("click"), QStringLiteral("3")});
            opened = waitUntil([&] { return int(shownWindows(process).size()) > windowsBefore; });
        }
        ASSERT_TRUE(opened) << "the menu opens";
        QStringList keys(fromBottom, QStringLiteral("Up"));
        keys.prepend(QStringLiteral("key"));
        keys.append(QStringLiteral("Return"));
        X11Session::run(QStringLiteral("xdotool"), keys);
    }

    // Chooses from the overlay's menu until `done` holds: keys typed before
    // the menu has taken the keyboard go elsewhere, as they would for a user.
    static void chooseFromPanelMenuUntil(const QProcess &app, int fromBottom, const std::function<bool()> &done,
                                         bool onTheHeader = true)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int windowsBefore = int(shownWindows(app).size());
            ASSERT_NO_FATAL_FAILURE(chooseFromPanelMenu(app, fromBottom, onTheHeader));
            if (waitUntil(done, 10s))
                return;
            if (int(shownWindows(app).size()) > windowsBefore)
                X11Session::key(QStringLiteral("Escape"));
        }
        FAIL() << "the menu's choice did not take";
    }

    // A middle click: the panel neither moves nor opens its menu on it.
    static void middleClick(int x, int y)
    {
        X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                                    QStringLiteral("click"), QStringLiteral("2")});
    }

    // The process's record streams on the audio server.
    static int recordStreamsOf(const QProcess &process)
    {
        const QString streams = X11Session::run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("source-outputs")})
                                    .value_or(QString());
        return streams.count(QStringLiteral("application.process.id = \"%1\"").arg(process.processId()));
    }

    QString logOf(std::size_t index) const
    {
        QFile file(m_home.path() + QStringLiteral("/kelvrin-%1.log").arg(index));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static QStringList shownWindows(const QProcess &process)
    {
        const auto found = X11Session::run(QStringLiteral("xdotool"),
                                           {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                            QString::number(process.processId())});
        return found ? found->split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
    }

    X11Session m_session;
    QTemporaryDir m_home;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace

TEST_F(AppProcess, ASecondStartBringsTheFirstsPanelBackWithClickThroughOffAndExitsZero)
{
    QProcess *first = start();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitForPanel(*first, true)) << "the first start shows its panel";
    const Geometry panel = geometryOf(shownPanel(*first));
    ASSERT_GT(panel.width, 0);
    const QPoint inside(panel.x + panel.width / 2, panel.y + panel.height / 2);
    const QPoint outside(panel.x + panel.width + 50, panel.y + panel.height / 2);

    // A window under the panel, reaching past its right side, tells where a
    // click lands: here when the panel lets the mouse through, nowhere when
    // the panel takes it.
    QWidget below;
    below.setWindowTitle(QStringLiteral("Below"));
    below.setGeometry(panel.x - 40, panel.y - 40, panel.width + 140, panel.height + 80);
    PressRecorder recorder;
    below.installEventFilter(&recorder);
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(waitUntil([&] {
        const QRect frame = below.geometry();
        return frame.contains(inside) && frame.contains(outside);
    })) << "the window manager placed the window below elsewhere";

    // Click-through on, by its hot key.
    X11Session::key(QStringLiteral("ctrl+alt+u"));
    ASSERT_TRUE(waitUntil(
        [&] {
            middleClick(inside.x(), inside.y());
            return recorder.landedAt(inside);
        },
        20s))
        << "with click-through on, a click on the panel reaches the window below";

    // Hidden and shown by its hot key, the panel still lets the mouse through.
    X11Session::key(QStringLiteral("ctrl+alt+c"));
    ASSERT_TRUE(waitForPanel(*first, false));
    X11Session::key(QStringLiteral("ctrl+alt+c"));
    ASSERT_TRUE(waitForPanel(*first, true));
    recorder.presses.clear();
    EXPECT_TRUE(waitUntil(
        [&] {
            middleClick(inside.x(), inside.y());
            return recorder.landedAt(inside);
        },
        20s))
        << "click-through holds across hide and show";

    const auto secondStartExitsZero = [&] {
        QProcess *second = start();
        ASSERT_TRUE(second);
        ASSERT_TRUE(second->waitForFinished(15'000));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
    };
    secondStartExitsZero();

    // The panel takes the click now: only those outside it land below.
    recorder.presses.clear();
    middleClick(inside.x(), inside.y());
    ASSERT_TRUE(waitUntil(
        [&] {
            middleClick(outside.x(), outside.y());
            return recorder.landedAt(outside);
        },
        20s));
    EXPECT_FALSE(recorder.landedAt(inside)) << "click-through is off after the second start";

    // Hidden by its hot key, the panel is mapped again by the next start.
    X11Session::key(QStringLiteral("ctrl+alt+c"));
    ASSERT_TRUE(waitForPanel(*first, false));
    secondStartExitsZero();
    EXPECT_TRUE(waitForPanel(*first, true)) << "the first instance shows its panel again";
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(AppProcess, AStartAfterTheFirstWasKilledRunsAndTakesOverTheFolder)
{
    QProcess *first = start();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitForPanel(*first, true));
    ASSERT_EQ(lockFiles().size(), 1);
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10'000));
    ASSERT_EQ(first->exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(lockFiles().size(), 1) << "a killed instance leaves its lock";

    QProcess *second = start();
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitForPanel(*second, true)) << "the killed instance's lock does not block the start";
    EXPECT_EQ(second->state(), QProcess::Running);

    // It answers later starts too: its socket replaced the killed one's.
    QProcess *third = start();
    ASSERT_TRUE(third);
    ASSERT_TRUE(third->waitForFinished(15'000));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_EQ(second->state(), QProcess::Running);
}

TEST_F(AppProcess, TerminationWhileListeningExitsZeroWithTheSettingsWritten)
{
    QProcess *app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitForPanel(*app, true));
    ASSERT_TRUE(waitUntil([&] { return recordStreamsOf(*app) == 2; }, 30s))
        << "listening: the microphone and the system audio are being recorded";

    // A move of the panel is saved once it settles. A move that lands while
    // the panel still places itself counts as its own, so move again until one is saved.
    const QString panel = shownPanel(*app);
    const auto savedFrame = [&]() -> std::optional<QRectF> {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        return OverlayGeometry::fromText(settings.value(QStringLiteral("OverlayExpandedFrame")).toString());
    };
    int moves = 0;
    QElapsedTimer sinceMove;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (savedFrame() && savedFrame()->top() == 160)
                return true;
            if (moves == 0 || sinceMove.hasExpired(2000)) {
                X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), panel,
                                                            QString::number(120 + moves % 2), QStringLiteral("160")});
                ++moves;
                sinceMove.start();
            }
            return false;
        },
        30s))
        << "saved: " << savedFrame().value_or(QRectF()).top() << ", panel at "
        << geometryOf(panel).x << "," << geometryOf(panel).y << " after " << moves << " moves";

    ::kill(pid_t(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(20'000));
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0);

    QSettings settings(settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(settings.status(), QSettings::NoError);
    ASSERT_TRUE(savedFrame());
    EXPECT_EQ(savedFrame()->top(), 160);
    EXPECT_TRUE(lockFiles().isEmpty()) << "a clean exit releases its lock";
    EXPECT_EQ(recordStreamsOf(*app), 0);
}

TEST_F(AppProcess, ARelaunchFromTheMenuRunsTheAppAgainInTheSameProcess)
{
    // Each image of the app says so when it has taken its keys, at debug level.
    QProcessEnvironment environment = this->environment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.kelvrin.app.app.debug=true"));
    QProcess *app = start(environment);
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitForPanel(*app, true));
    const qint64 pid = app->processId();
    const QString registered = QStringLiteral("Registered 11 global hotkeys");
    ASSERT_TRUE(waitUntil([&] { return logOf(0).count(registered) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return recordStreamsOf(*app) == 2; }, 30s));

    // The overlay's menu (there is no tray here): Relaunch is the item above Quit.
    const QString panelWindow = shownPanel(*app);
    ASSERT_NO_FATAL_FAILURE(chooseFromPanelMenu(*app, 2));

    // Listening, so it asks first; its default button keeps the call, so the
    // user moves to Relaunch and presses it.
    QString alert;
    ASSERT_TRUE(waitUntil([&] {
        const QString active = QString::number(X11Session::activeWindow());
        if (shownWindows(*app).contains(active) && active != panelWindow)
            alert = active;
        return !alert.isEmpty();
    })) << "the relaunch alert opens and takes the focus";
    X11Session::key(QStringLiteral("Tab"));
    X11Session::key(QStringLiteral("space"));

    // The new image starts in the same process: its output goes on in the same log.
    ASSERT_TRUE(waitUntil([&] { return logOf(0).count(registered) == 2; }, 30s)) << logOf(0).toStdString();
    EXPECT_EQ(app->state(), QProcess::Running);
    EXPECT_EQ(app->processId(), pid);
    EXPECT_FALSE(logOf(0).contains(QStringLiteral("hotkeys failed to register"))) << "the new image took every hot key";
    ASSERT_TRUE(waitForPanel(*app, true));
    EXPECT_TRUE(waitUntil([&] { return recordStreamsOf(*app) == 2; }, 30s)) << "listening again";

    // It still owns the folder: a second start is redirected to it.
    QProcess *second = start();
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->waitForFinished(15'000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(app->state(), QProcess::Running);
}

TEST_F(AppProcess, AStartWhoseDataFolderCannotBeWrittenStillRuns)
{
    // A file where the data folder should be, as a read-only home or a full
    // disk leaves it.
    ASSERT_TRUE(QDir().mkpath(m_home.path() + QStringLiteral("/data")));
    QFile blocker(dataFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unguarded = QStringLiteral("running without it");

    // The lock lives in the runtime folder: the guard still works.
    QProcess *first = start();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitForPanel(*first, true)) << logOf(0).toStdString();
    QProcess *second = start();
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->waitForFinished(15'000));
    EXPECT_EQ(second->exitCode(), 0) << "handed over to the first";
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_FALSE(logOf(0).contains(unguarded));
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(20'000));

    // Without a runtime folder either, the app runs unguarded and says so once.
    // (A missing one the toolkit creates; a file stays unusable.)
    const QString notAFolder = m_home.path() + QStringLiteral("/runtime-file");
    ASSERT_TRUE(QFile(notAFolder).open(QIODevice::WriteOnly));
    QProcessEnvironment noRuntime = environment();
    noRuntime.insert(QStringLiteral("XDG_RUNTIME_DIR"), notAFolder);
    QProcess *alone = start(noRuntime);
    ASSERT_TRUE(alone);
    ASSERT_TRUE(waitForPanel(*alone, true)) << logOf(2).toStdString();
    EXPECT_EQ(logOf(2).count(unguarded), 1) << logOf(2).toStdString();
}

// A data folder that another account can write to may hold that account's
// socket record, socket or history in place of the user's: the app says so,
// naming it, and does not start on it.
TEST_F(AppProcess, AStartOnADataFolderAnotherAccountCanWriteIsRefusedByName)
{
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
    ASSERT_EQ(::chmod(QFile::encodeName(dataFolder()).constData(), 0777), 0);
    QProcess *app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->waitForFinished(15'000)) << "the app ran on it";
    EXPECT_EQ(app->exitCode(), 1);
    EXPECT_TRUE(logOf(0).contains(QStringLiteral("Kelvrin does not use the data folder %1: another account can change it")
                                      .arg(dataFolder())))
        << logOf(0).toStdString();
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + QStringLiteral("/kelvrin.lock")));
}

TEST_F(AppProcess, TheUsersFilesAreTheirsAloneAndThoseOfEarlierRunsAreNarrowed)
{
    const auto modeOf = [](const QString &path) {
        struct stat info = {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    // The names in the folder that others may read or write.
    const auto openToOthers = [&](const QString &folder) {
        QStringList open;
        for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if ((modeOf(folder + QLatin1Char('/') + name) & 077) != 0)
                open.append(name);
        }
        return open;
    };
    const auto dataFolderIsPrivate = [&] { return modeOf(dataFolder()) == 0700 && openToOthers(dataFolder()).isEmpty(); };

    // A first start makes the folder the user's alone, and so are its lock
    // and socket in the runtime folder.
    QProcess *first = start();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitForPanel(*first, true));
    EXPECT_TRUE(dataFolderIsPrivate());
    ASSERT_FALSE(lockFiles().isEmpty());
    const QStringList openInRuntime = openToOthers(runtimeFolder());
    EXPECT_TRUE(openInRuntime.isEmpty()) << openInRuntime.join(QLatin1Char(' ')).toStdString();
    ::kill(pid_t(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(20'000));

    // What an earlier version left readable by everyone: the folder, the
    // store with its WAL, the knowledge file and the settings.
    ASSERT_EQ(::chmod(QFile::encodeName(dataFolder()).constData(), 0755), 0);
    QStringList files = {QStringLiteral("bramblewick.db"), QStringLiteral("bramblewick.db-wal"),
                         QStringLiteral("user_knowledge.json")};
    for (QString &name : files) {
        name = dataFolder() + QLatin1Char('/') + name;
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::Append));
    }
    {
        QFile knowledge(files.last());
        ASSERT_TRUE(knowledge.open(QIODevice::WriteOnly));
        knowledge.write("{}");
    }
    files.append(settingsFile());
    for (const QString &path : files)
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);

    QProcess *app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitForPanel(*app, true));
    EXPECT_EQ(modeOf(dataFolder()), 0700);
    for (const QString &path : files)
        EXPECT_EQ(modeOf(path), 0600) << path.toStdString();
    EXPECT_TRUE(dataFolderIsPrivate());
}

// The run command's own display has no window manager: no title bar closes a
// window there. The app's menu opens on the panel's right click, the key it
// shows beside "Settings..." opens Settings, and Escape closes Settings again,
// leaving the panel as it was.
TEST_F(AppProcess, OnADisplayWithoutAWindowManagerSettingsOpensFromTheMenusKeyAndClosesOnEscape)
{
    PrivateXDisplay display;
    if (!display.isRunning())
        GTEST_SKIP() << "needs Xvfb";
    QProcessEnvironment bare = environment();
    bare.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name()));
    const auto xdotool = [&](const QStringList &arguments) {
        QProcess process;
        QProcessEnvironment tool = QProcessEnvironment::systemEnvironment();
        tool.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name()));
        process.setProcessEnvironment(tool);
        process.start(QStringLiteral("xdotool"), arguments);
        process.waitForFinished(10'000);
        return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    const auto shown = [&](const QString &title) {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
    };
    QProcess *app = start(bare);
    ASSERT_TRUE(app);
    QString panel;
    ASSERT_TRUE(waitUntil([&] {
        const QStringList found = shown(QStringLiteral("^Kelvrin$"));
        panel = found.isEmpty() ? QString() : found.first();
        return !panel.isEmpty();
    }, 30s)) << logOf(0).toStdString();
    const QString before = xdotool({QStringLiteral("getwindowgeometry"), panel}).join(QLatin1Char('\n'));

    // The menu opens on the panel; Ctrl+, as it shows beside "Settings...".
    const auto windowsOfApp = [&] {
        return int(xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                            QString::number(app->processId())})
                       .size());
    };
    const int windows = windowsOfApp();
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), panel, QStringLiteral("40"), QStringLiteral("20"),
             QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_TRUE(waitUntil([&] { return windowsOfApp() > windows; })) << "the menu opens";
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+comma")});
    ASSERT_TRUE(waitUntil([&] { return !shown(QStringLiteral("^Kelvrin Settings$")).isEmpty(); }, 20s)) << "Settings opens";

    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("^Kelvrin Settings$")).isEmpty(); }, 20s)) << "Escape closes it";
    EXPECT_EQ(shown(QStringLiteral("^Kelvrin$")).value(0), panel) << "the panel stays";
    EXPECT_EQ(xdotool({QStringLiteral("getwindowgeometry"), panel}).join(QLatin1Char('\n')), before);
    EXPECT_EQ(app->state(), QProcess::Running);
}

TEST_F(AppProcess, AStartWithAnotherRuntimeFolderOrNoneHandsOverToTheAppOnItsDataFolder)
{
    QProcess *first = start();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitForPanel(*first, true));

    // A second run of the run command makes a runtime folder of its own; su,
    // sudo -u and cron start without one.
    const QString otherRuntime = m_home.path() + QStringLiteral("/other-runtime");
    ASSERT_TRUE(QDir().mkpath(otherRuntime));
    ASSERT_TRUE(QFile::setPermissions(otherRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    struct Case
    {
        const char *name;
        std::function<void(QProcessEnvironment &)> change;
    };
    const QList<Case> cases = {
        {"another runtime folder",
         [&](QProcessEnvironment &e) { e.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime); }},
        {"no runtime folder", [](QProcessEnvironment &e) { e.remove(QStringLiteral("XDG_RUNTIME_DIR")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        X11Session::key(QStringLiteral("ctrl+alt+c"));
        ASSERT_TRUE(waitForPanel(*first, false));
        QProcessEnvironment environment = this->environment();
        c.change(environment);
        QProcess *second = start(environment);
        ASSERT_TRUE(second);
        ASSERT_TRUE(second->waitForFinished(15'000)) << "a second app runs on the same data folder";
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0) << logOf(m_processes.size() - 1).toStdString();
        EXPECT_TRUE(waitForPanel(*first, true)) << "the first app shows its panel";
        EXPECT_EQ(first->state(), QProcess::Running);
    }
}

TEST_F(AppProcess, AStartThatCannotReachTheRunningAppSaysWhyAndStops)
{
    QProcess *first = start();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitForPanel(*first, true));

    // The data folder no longer says where the first app listens, and this
    // start's runtime folder is another one.
    ASSERT_TRUE(QFile::remove(dataFolder() + QStringLiteral("/kelvrin.socket-path")));
    const QString otherRuntime = m_home.path() + QStringLiteral("/other-runtime");
    ASSERT_TRUE(QDir().mkpath(otherRuntime));
    ASSERT_TRUE(QFile::setPermissions(otherRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = this->environment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime);

    QProcess *second = start(environment);
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->waitForFinished(15'000)) << "a second app runs on the same data folder";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(logOf(1).contains(QStringLiteral("another Kelvrin is running on this data folder (%1)").arg(dataFolder())))
        << logOf(1).toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(AppProcess, AnActionOnTheCommandLineActsInTheRunningAppAndNeverStartsOne)
{
    const QStringList panic = {QStringLiteral("--action"), QStringLiteral("panic")};
    QProcess *alone = start(environment(), panic);
    ASSERT_TRUE(alone);
    ASSERT_TRUE(alone->waitForFinished(15'000));
    EXPECT_EQ(alone->exitCode(), 1);
    EXPECT_TRUE(logOf(0).contains(QStringLiteral("Kelvrin is not running"))) << logOf(0).toStdString();
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + QStringLiteral("/kelvrin.lock"))) << "no app was started";

    QProcess *app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitForPanel(*app, true));
    QProcess *command = start(environment(), panic);
    ASSERT_TRUE(command);
    ASSERT_TRUE(command->waitForFinished(15'000));
    EXPECT_EQ(command->exitCode(), 0) << logOf(2).toStdString();
    EXPECT_TRUE(waitUntil([&] { return shownWindows(*app).isEmpty(); }, 30s)) << "every window hides";
    EXPECT_EQ(app->state(), QProcess::Running);
}

// The keyring is locked when the app starts: its answer to the read of the
// stored login session waits for the user at the keyring's prompt (held here
// for 10 s). Meanwhile the panel comes up, and the panic hide from the
// command line lands at once; once the keyring answers, the stored session
// signs the user in (the renewal writes it back).
TEST_F(AppProcess, APanicWhileTheKeyringHoldsItsAnswerLandsAtOnceAndTheStoredSessionStillArrives)
{
    const SupabaseSession session{QStringLiteral("stored-access"), QStringLiteral("stored-refresh"),
                                  QDateTime::currentDateTimeUtc().addSecs(3600), QStringLiteral("stored-user"),
                                  QStringLiteral("ada@example.com")};
    const QMap<QString, QString> sessionItem = {{QStringLiteral("service"), QStringLiteral("com.kelvrin.app")},
                                                {QStringLiteral("account"),
                                                 QStringLiteral("process-test-kelvrin_supabase_session")}};
    StandInSecretService keyring;
    QString reason;
    ASSERT_TRUE(keyring.start({{sessionItem, QString::fromStdString(nlohmann::json(session).dump())}}, &reason))
        << reason.toStdString();
    keyring.hold({QStringLiteral("SearchItems"), QStringLiteral("GetSecrets")}, 10s);
    QProcessEnvironment withKeyring = environment();
    withKeyring.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), keyring.busAddress());

    QProcess *app = start(withKeyring);
    ASSERT_TRUE(app);
    ASSERT_TRUE(keyring.waitUntilSaid(QStringLiteral("held SearchItems")));
    ASSERT_TRUE(waitForPanel(*app, true));
    QProcess *command = start(withKeyring, {QStringLiteral("--action"), QStringLiteral("panic")});
    ASSERT_TRUE(command);
    ASSERT_TRUE(command->waitForFinished(15'000));
    EXPECT_EQ(command->exitCode(), 0) << logOf(1).toStdString();
    EXPECT_EQ(keyring.timesSaid(QStringLiteral("answered SearchItems")), 0) << "the panic landed while the keyring held its answer";
    EXPECT_TRUE(waitUntil([&] { return shownWindows(*app).isEmpty(); }, 30s)) << "every window hides";

    keyring.release();
    EXPECT_TRUE(keyring.waitUntilSaid(QStringLiteral("answered SetSecret"), 30s)) << "the stored session was read and renewed";
    EXPECT_EQ(keyring.secrets(sessionItem).size(), 1);
    EXPECT_EQ(app->state(), QProcess::Running);
}

// The audio server hangs after the app has connected to it (stopped here, for
// longer than the app waits for a recording to open). The user starts
// listening from the overlay's menu: the start waits for the server without
// holding up the main loop, so the panic hide from the command line lands at
// once and calls the start off; once the server answers, nothing records.
TEST_F(AppProcess, APanicWhileTheAudioServerHangsLandsAtOnceAndCallsTheStartOff)
{
    TestAudioServer audio;
    ASSERT_TRUE(audio.start());
    QProcessEnvironment environment = this->environment();
    environment.insert(QStringLiteral("PULSE_SERVER"), audio.serverString());
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.kelvrin.app.audio.debug=true"));
    const QStringList panic = {QStringLiteral("--action"), QStringLiteral("panic")};
    QProcess *app = start(environment);
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitForPanel(*app, true));
    ASSERT_TRUE(waitUntil([&] { return audio.recordingSources().size() == 2; }, 30s)) << "listening";

    // Listening off, the panel back, and then the server hangs.
    QProcess *first = start(environment, panic);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->waitForFinished(15'000));
    ASSERT_EQ(first->exitCode(), 0) << logOf(1).toStdString();
    ASSERT_TRUE(waitUntil([&] { return audio.recordingSources().isEmpty(); }, 30s));
    QProcess *show = start(environment, {QStringLiteral("--action"), QStringLiteral("toggle")});
    ASSERT_TRUE(show);
    ASSERT_TRUE(show->waitForFinished(15'000));
    ASSERT_TRUE(waitForPanel(*app, true));
    audio.pause();

    // Start Listening: the seventh entry from the bottom of the overlay's menu.
    const int windowsBefore = int(shownWindows(*app).size());
    ASSERT_NO_FATAL_FAILURE(chooseFromPanelMenu(*app, 7));
    ASSERT_TRUE(waitUntil([&] { return int(shownWindows(*app).size()) == windowsBefore; })) << "the menu closes";

    QProcess *command = start(environment, panic);
    ASSERT_TRUE(command);
    ASSERT_TRUE(command->waitForFinished(15'000));
    EXPECT_EQ(command->exitCode(), 0) << logOf(3).toStdString();
    EXPECT_TRUE(waitUntil([&] { return shownWindows(*app).isEmpty(); }, 30s)) << "every window hides";
    EXPECT_TRUE(waitUntil([&] { return logOf(0).contains(QStringLiteral("Capture start called off by a stop")); }))
        << "the start was not waiting when the panic came:\n" << logOf(0).toStdString();
    EXPECT_FALSE(logOf(0).contains(QStringLiteral("Microphone capture failed"))) << logOf(0).toStdString();

    audio.resume();
    // The recordings asked for before the panic are dropped once the server has made them.
    EXPECT_TRUE(waitUntil([&] { return audio.pactl({QStringLiteral("info")}) && audio.recordingSources().isEmpty(); }, 30s))
        << audio.recordingSources().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(app->state(), QProcess::Running);
}

// A shell starts a background job with SIGINT ignored, and a starter may
// block it too: a Ctrl+C that comes while the app is still starting (kept
// pending here, so it surely comes that early) still quits it in order.
TEST_F(AppProcess, ATerminationRequestWhileStartingQuitsTheAppInOrder)
{
    QProcess *app = start(environment(), {}, [] {
        ::signal(SIGINT, SIG_IGN);
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        ::sigprocmask(SIG_BLOCK, &interrupt, nullptr);
    });
    ASSERT_TRUE(app);
    ::kill(pid_t(app->processId()), SIGINT);
    ASSERT_TRUE(app->waitForFinished(30'000)) << "the request was dropped";
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0);
    EXPECT_TRUE(logOf(0).contains(QStringLiteral("Quitting on signal 2"))) << logOf(0).toStdString();
    EXPECT_TRUE(lockFiles().isEmpty()) << "it quit in order and released its lock";
}

// A Ctrl+C, SIGTERM or SIGHUP counts whenever it comes after the program has
// begun: before the app's module is loaded, while it loads, while the app
// sets itself up. The starter leaves SIGINT ignored, as a shell does for a
// background job.
TEST_F(AppProcess, ATerminationRequestAtAnyMomentOfTheStartQuitsTheAppInOrder)
{
    const int requests[] = {SIGINT, SIGTERM, SIGHUP};
    const auto readAll = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    int whileHeld = 0;
    const auto requestAt = [&](int request, int moment) {
        SCOPED_TRACE(testing::Message() << "signal " << request << " at " << moment << " ms");
        QProcess *app = start(environment(), {}, [] { ::signal(SIGINT, SIG_IGN); });
        ASSERT_TRUE(app);
        const pid_t pid = pid_t(app->processId());
        // The program has begun once it holds back these requests (its first
        // step), or at the latest once it loads the app's module.
        const QString status = QStringLiteral("/proc/%1/status").arg(pid);
        const QString maps = QStringLiteral("/proc/%1/maps").arg(pid);
        const auto moduleLoaded = [&] { return readAll(maps).contains("libkelvrin-app.so"); };
        const auto holdsRequests = [&] {
            const QByteArray text = readAll(status);
            const qsizetype at = text.indexOf("\nSigBlk:\t");
            return at >= 0 && (text.mid(at + 9, 16).toULongLong(nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
        };
        const auto stopped = [&] { return readAll(status).contains("\nState:\tT"); };
        QElapsedTimer started;
        started.start();
        while (!holdsRequests() && !moduleLoaded() && !started.hasExpired(10'000)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(moment));
        // Held still while the request is sent, so whether the program still
        // held requests back by then (the app's handler not yet in place) is
        // known for certain, however busy the machine is.
        ::kill(pid, SIGSTOP);
        ASSERT_TRUE(waitUntil(stopped, 10s));
        if (holdsRequests())
            ++whileHeld;
        ::kill(pid, request);
        ::kill(pid, SIGCONT);
        ASSERT_TRUE(app->waitForFinished(20'000)) << "the request was dropped";
        EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app->exitCode(), 0);
        const QString log = logOf(m_processes.size() - 1);
        EXPECT_TRUE(log.contains(QStringLiteral("Quitting on signal %1").arg(request))) << log.toStdString();
        EXPECT_TRUE(lockFiles().isEmpty()) << "it quit in order and released its lock";
    };
    // Milliseconds after the program has begun.
    const int moments[] = {0, 0, 0, 3, 10, 30, 60, 100, 150, 250};
    for (std::size_t i = 0; i < std::size(moments); ++i) {
        requestAt(requests[i % std::size(requests)], moments[i]);
        if (HasFatalFailure())
            return;
    }
    // A busy machine may have put the app's handler in place before the test
    // looked every time: start again until one request surely came before it.
    for (int extra = 0; whileHeld == 0 && extra < 20; ++extra) {
        requestAt(requests[extra % std::size(requests)], 0);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GE(whileHeld, 1) << "no request came while the program held them back";
}

// The keyring never answers (its unlock prompt never showed): the menu's
// Quit, which has no second chance, still ends the app within the quit's
// bound, in order, with nothing left holding the data folder.
TEST_F(AppProcess, QuitEndsWithinItsBoundWhileTheKeyringNeverAnswers)
{
    StandInSecretService keyring;
    QString reason;
    ASSERT_TRUE(keyring.start({}, &reason)) << reason.toStdString();
    keyring.hold({QStringLiteral("SearchItems"), QStringLiteral("GetSecrets"), QStringLiteral("CreateItem"),
                  QStringLiteral("SetSecret"), QStringLiteral("Delete")},
                 std::chrono::minutes(10));
    QProcessEnvironment withKeyring = environment();
    withKeyring.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), keyring.busAddress());
    QProcess *app = start(withKeyring);
    ASSERT_TRUE(app);
    ASSERT_TRUE(keyring.waitUntilSaid(QStringLiteral("held SearchItems")));
    ASSERT_TRUE(waitForPanel(*app, true));

    ASSERT_NO_FATAL_FAILURE(
        chooseFromPanelMenuUntil(*app, 1, [&] { return shownPanel(*app).isEmpty(); }, false));
    ASSERT_TRUE(waitUntil([&] { return app->state() == QProcess::NotRunning; }, 30s))
        << "the quit waits for the keyring:\n" << logOf(0).toStdString();
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0);
    EXPECT_TRUE(lockFiles().isEmpty()) << "it quit in order";
    EXPECT_TRUE(logOf(0).contains(QStringLiteral("The keyring did not answer before quitting"))) << logOf(0).toStdString();
}

// Started under nohup (a hang-up ignored), or with a termination request
// ignored, the app leaves that signal ignored: only the other one quits it.
TEST_F(AppProcess, ASignalTheStarterIgnoresStaysIgnored)
{
    const auto ignores = [](pid_t pid, int number) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = status.readAll();
        const qsizetype at = text.indexOf("\nSigIgn:\t");
        return at >= 0 && (text.mid(at + 9, 16).toULongLong(nullptr, 16) & (1ull << (number - 1))) != 0;
    };
    struct Case
    {
        int ignored;
        int quits;
    };
    for (const Case c : {Case{SIGHUP, SIGTERM}, Case{SIGTERM, SIGHUP}}) {
        SCOPED_TRACE(testing::Message() << "signal " << c.ignored << " ignored");
        QProcess *app = start(environment(), {}, [ignored = c.ignored] { ::signal(ignored, SIG_IGN); });
        ASSERT_TRUE(app);
        const pid_t pid = pid_t(app->processId());
        ASSERT_TRUE(waitForPanel(*app, true));
        EXPECT_TRUE(ignores(pid, c.ignored)) << "the app took the signal back";
        ::kill(pid, c.ignored);
        ::kill(pid, c.quits);
        ASSERT_TRUE(waitUntil([&] { return app->state() == QProcess::NotRunning; }, 30s));
        EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app->exitCode(), 0);
        const QString log = logOf(m_processes.size() - 1);
        const auto quitOn = [](int number) {
            return QRegularExpression(QStringLiteral("Quitting on signal %1\\b").arg(number));
        };
        EXPECT_TRUE(log.contains(quitOn(c.quits))) << log.toStdString();
        EXPECT_FALSE(log.contains(quitOn(c.ignored))) << log.toStdString();
    }
}

namespace {

// What the history file holds, oldest first: each record's transcript and minutes.
struct StoredCall
{
    QString transcript;
    QString minutes;
};

QList<StoredCall> storedCalls(const QString &databaseFile)
{
    QList<StoredCall> calls;
    if (!QFileInfo::exists(databaseFile))
        return calls;
    try {
        const std::unique_ptr<SqliteConnection> database = SqliteConnection::openFile(databaseFile);
        SqliteStatement rows = database->prepare(
            QStringLiteral("SELECT transcript, minutes FROM meeting_records ORDER BY createdAt"));
        while (rows.step())
            calls.append({rows.text(0), rows.text(1)});
    } catch (const std::exception &) {
        // The app is still making the file (no table yet, or it holds the lock): nothing stored so far.
        calls.clear();
    }
    return calls;
}

// One way a user or the session ends the app during a call.
struct QuitWay
{
    enum class How {
        Menu,           // the overlay's menu, Quit
        Key,            // Ctrl+Q in a window of the app (the overlay)
        Terminate,      // SIGTERM, as a session's manager sends it
        HangUp,         // SIGHUP, as a closed terminal or a logout sends it
        DisplayGoes,    // the X server goes away (a logout)
        StopThenQuit,   // Stop Listening, then Quit while the minutes are written
        SavingOff,      // SIGTERM, with "Save meeting minutes & transcripts" off
        AfterPanic,     // SIGTERM after the panic hide
    };
    const char *name;
    How how;
    // The stand-in writes the minutes at once; otherwise never within the quit's bound.
    bool minutesCome;
};

void PrintTo(const QuitWay &way, std::ostream *out)
{
    *out << way.name;
}

class QuitDuringACall : public AppProcess, public ::testing::WithParamInterface<QuitWay>
{
protected:
    // The app signed in (its stored session in a keyring of the test's own)
    // and transcribing through this process's stand-in services, which take
    // any audio as speech.
    QProcessEnvironment callEnvironment(StandInSecretService &keyring)
    {
        StandInServices &services = ShellFixture::standIn();
        services.realtime()->setSoundThreshold(0);
        const FakeAuthService::Session issued = services.auth()->createSession(ShellFixture::email());
        const SupabaseSession session{issued.accessToken, issued.refreshToken, issued.expiresAt, issued.user.id,
                                      issued.user.email};
        const QMap<QString, QString> sessionItem = {
            {QStringLiteral("service"), QStringLiteral("com.kelvrin.app")},
            {QStringLiteral("account"), QStringLiteral("process-test-kelvrin_supabase_session")}};
        QString reason;
        if (!keyring.start({{sessionItem, QString::fromStdString(nlohmann::json(session).dump())}}, &reason)) {
            ADD_FAILURE() << reason.toStdString();
        }
        QProcessEnvironment environment = this->environment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), keyring.busAddress());
        const QString base = services.baseUrl().toString();
        QUrl realtime = services.baseUrl();
        realtime.setScheme(QStringLiteral("ws"));
        environment.insert(QStringLiteral("KELVRIN_BACKEND_URL"), base);
        environment.insert(QStringLiteral("KELVRIN_AUTH_URL"), base);
        environment.insert(QStringLiteral("KELVRIN_AUTH_KEY"), FakeAuthService::defaultPublishableKey());
        environment.insert(QStringLiteral("KELVRIN_REALTIME_URL"), realtime.toString());
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.kelvrin.app.transcription.debug=true"));
        return environment;
    }

    QString databaseFile() const { return dataFolder() + QStringLiteral("/bramblewick.db"); }
};

} // namespace

// The call is kept in the history as Stop Listening keeps it, whichever way
// the app ends: its transcript, and its minutes when they can be had within
// the quit's bound (the record has none otherwise). With saving off, or
// after the panic hide, nothing is kept.
TEST_P(QuitDuringACall, KeepsTheCallInTheHistory)
{
    const QuitWay &way = GetParam();
    StandInServices &services = ShellFixture::standIn();
    StandInSecretService keyring;
    QProcessEnvironment environment = callEnvironment(keyring);
    ASSERT_FALSE(HasFailure());
    std::optional<PrivateXDisplay> display;
    if (way.how == QuitWay::How::DisplayGoes) {
        display.emplace();
        ASSERT_TRUE(display->isRunning());
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display->name()));
        environment.insert(QStringLiteral("XAUTHORITY"), qEnvironmentVariable("XAUTHORITY"));
    }
    if (way.how == QuitWay::How::SavingOff) {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("transcriptRetentionEnabled"), false);
    }
    const QStringList said = {QStringLiteral("Thanks for joining today."), QStringLiteral("What is your budget?"),
                              QStringLiteral("About forty thousand."), QStringLiteral("And the timeline?")};
    for (const QString &line : said)
        services.realtime()->enqueueSegment({{line.left(6)}, line, false});
    // Minutes in the stand-in's own words; or every answer (the live advice's
    // too, which may come first) held open past the quit's bound.
    if (!way.minutesCome) {
        for (int i = 0; i < 10; ++i)
            services.chat()->enqueue(FakeChatService::Answer::stallAfter({QStringLiteral("## Min")}));
    }

    QProcess *app = start(environment);
    ASSERT_TRUE(app);
    const QString heard = QStringLiteral("Realtime completed");
    ASSERT_TRUE(waitUntil([&] { return logOf(0).count(heard) >= said.size() || app->state() != QProcess::Running; }, 60s))
        << logOf(0).toStdString();
    ASSERT_EQ(app->state(), QProcess::Running) << logOf(0).toStdString();

    const auto quitting = [&] {
        return logOf(0).contains(QStringLiteral("Quitting")) || app->state() != QProcess::Running;
    };
    switch (way.how) {
    case QuitWay::How::Menu:
        ASSERT_TRUE(waitForPanel(*app, true));
        ASSERT_NO_FATAL_FAILURE(chooseFromPanelMenuUntil(*app, 1, quitting));
        break;
    case QuitWay::How::Key: {
        ASSERT_TRUE(waitForPanel(*app, true));
        // The overlay, brought to the front and given the focus as a click on it does.
        const QString panel = shownPanel(*app);
        X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), panel});
        ASSERT_TRUE(waitUntil([&] { return QString::number(X11Session::activeWindow()) == panel; }))
            << "the overlay has the focus";
        X11Session::key(QStringLiteral("ctrl+q"));
        break;
    }
    case QuitWay::How::Terminate:
        ::kill(pid_t(app->processId()), SIGTERM);
        break;
    case QuitWay::How::HangUp:
        ::kill(pid_t(app->processId()), SIGHUP);
        break;
    case QuitWay::How::SavingOff:
        ::kill(pid_t(app->processId()), SIGTERM);
        break;
    case QuitWay::How::AfterPanic: {
        QProcess *panic = start(environment, {QStringLiteral("--action"), QStringLiteral("panic")});
        ASSERT_TRUE(panic);
        ASSERT_TRUE(waitUntil([&] { return panic->state() == QProcess::NotRunning; }, 15s));
        ASSERT_EQ(panic->exitCode(), 0);
        ASSERT_TRUE(waitUntil([&] { return recordStreamsOf(*app) == 0; }, 15s)) << "listening stopped";
        ::kill(pid_t(app->processId()), SIGTERM);
        break;
    }
    case QuitWay::How::DisplayGoes:
        display->stop();
        break;
    case QuitWay::How::StopThenQuit: {
        ASSERT_TRUE(waitForPanel(*app, true));
        const int asked = services.chat()->requestCount();
        // Stop Listening: the seventh item from the bottom.
        ASSERT_NO_FATAL_FAILURE(
            chooseFromPanelMenuUntil(*app, 7, [&] { return services.chat()->requestCount() > asked; }));
        ASSERT_TRUE(waitUntil([&] { return storedCalls(databaseFile()).size() == 1; }, 20s))
            << "the call is in the history as it stops";
        ASSERT_NO_FATAL_FAILURE(chooseFromPanelMenuUntil(*app, 1, quitting));
        break;
    }
    }
    // Within the quit's bound (5 s), on a busy machine too.
    ASSERT_TRUE(waitUntil([&] { return app->state() == QProcess::NotRunning; }, 30s)) << logOf(0).toStdString();
    if (way.how != QuitWay::How::DisplayGoes) {
        EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app->exitCode(), 0);
        EXPECT_TRUE(lockFiles().isEmpty()) << "it quit in order";
    }

    const QList<StoredCall> calls = storedCalls(databaseFile());
    if (way.how == QuitWay::How::SavingOff || way.how == QuitWay::How::AfterPanic) {
        EXPECT_TRUE(calls.isEmpty()) << "the user asked for nothing to be kept";
        return;
    }
    ASSERT_EQ(calls.size(), 1) << logOf(0).toStdString();
    for (const QString &line : said)
        EXPECT_TRUE(calls.first().transcript.contains(line)) << calls.first().transcript.toStdString();
    if (way.minutesCome) {
        EXPECT_TRUE(calls.first().minutes.startsWith(QStringLiteral("## Meeting minutes")))
            << calls.first().minutes.toStdString();
    } else {
        EXPECT_EQ(calls.first().minutes, QString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QuitDuringACall,
    ::testing::Values(QuitWay{"MenuQuit", QuitWay::How::Menu, true}, QuitWay{"CtrlQ", QuitWay::How::Key, true},
                      QuitWay{"Sigterm", QuitWay::How::Terminate, true},
                      QuitWay{"SighupWithMinutesTooSlow", QuitWay::How::HangUp, false},
                      QuitWay{"DisplayGoesAway", QuitWay::How::DisplayGoes, false},
                      QuitWay{"StopListeningThenQuitWhileTheMinutesAreWritten", QuitWay::How::StopThenQuit, false},
                      QuitWay{"SigtermWithSavingOff", QuitWay::How::SavingOff, true},
                      QuitWay{"SigtermAfterThePanicHide", QuitWay::How::AfterPanic, true}),
    [](const ::testing::TestParamInfo<QuitWay> &info) { return std::string(info.param.name); });
