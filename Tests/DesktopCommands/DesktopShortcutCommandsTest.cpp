// The app's keys as the desktop's own custom shortcuts, from the user's press
// to the desktop running a key's command: the entries are written to a real
// settings store (dconf) on the test's private bus, read back with the
// desktop's own tools, and each stored command line is run through a shell,
// as the desktop runs it, against the real app on a display of the test's own.
#include "DesktopCustomShortcuts.h"
#include "HotkeySetupModel.h"
#include "HotkeyTable.h"
#include "PrivateSettingsStore.h"
#include "ProcessTie.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <gio/gio.h>


using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

const QString kMediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kEntrySchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
const QString kEntryFolder = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

// A string as the settings tools print it (GVariant text: quoted, escaped),
// decoded by the same parser the store's readers use; empty when it is none.
QString decodeString(const QString &text)
{
    GError *error = nullptr;
    GVariant *value = g_variant_parse(G_VARIANT_TYPE_STRING, text.toUtf8().constData(), nullptr, nullptr, &error);
    if (!value) {
        ADD_FAILURE() << "not a string: " << text.toStdString() << " (" << error->message << ")";
        g_error_free(error);
        return {};
    }
    const QString decoded = QString::fromUtf8(g_variant_get_string(value, nullptr));
    g_variant_unref(value);
    return decoded;
}

class DesktopShortcutCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X display for the app";
        PrivateSettingsStore::useAndClear();
        ASSERT_TRUE(m_home.isValid());
        // A returning user: the first-run sheet would be one more window titled "Kelvrin".
        QSettings settings(m_home.path() + QStringLiteral("/config/com.kelvrin.app.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("didCompleteOnboarding"), true);
        settings.sync();
        ASSERT_TRUE(QDir().mkpath(m_home.path() + QStringLiteral("/runtime")));
        ASSERT_TRUE(QFile::setPermissions(m_home.path() + QStringLiteral("/runtime"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void TearDown() override
    {
        if (m_run.state() != QProcess::NotRunning) {
            // As at Ctrl+C: the run command quits the app and stops what it started.
            m_run.terminate();
            if (!m_run.waitForFinished(60'000))
                m_run.kill();
        }
        for (QProcess *process : {&m_app, &m_command}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // The session the desktop starts both the app and the shortcuts' commands in.
    QProcessEnvironment session() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.path() + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path() + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("TMPDIR"), m_home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("KELVRIN_SECRET_PREFIX"), QStringLiteral("shortcut-test-"));
        // No remote service: every address is a closed port on loopback.
        for (const char *name : {"KELVRIN_BACKEND_URL", "KELVRIN_AUTH_URL", "KELVRIN_UPDATE_FEED_URL",
                                 "KELVRIN_NEWS_RSS_URL", "KELVRIN_SEC_SEARCH_URL"})
            environment.insert(QString::fromLatin1(name), QStringLiteral("http://127.0.0.1:9"));
        environment.insert(QStringLiteral("KELVRIN_REALTIME_URL"), QStringLiteral("ws://127.0.0.1:9"));
        environment.insert(QStringLiteral("KELVRIN_AUTH_KEY"), QStringLiteral("shortcut-test-key"));
        return environment;
    }

    // The desktop's own session, as GNOME runs a shortcut's command in it:
    // no XDG data, settings or state folder of its own (the defaults under
    // the home), and nothing of the app's.
    QProcessEnvironment desktopSession() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : environment.keys()) {
            if (name.startsWith(QLatin1String("XDG_")) || name.startsWith(QLatin1String("KELVRIN_"))
                || name.startsWith(QLatin1String("PULSE_")) || name == QLatin1String("QT_QPA_PLATFORM"))
                environment.remove(name);
        }
        environment.insert(QStringLiteral("HOME"), home());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path() + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        environment.insert(QStringLiteral("TMPDIR"), m_home.path());
        return environment;
    }
    QString home() const { return m_home.path() + QStringLiteral("/home"); }

    // The README's run command, started from that session: with no backend
    // it keeps its data under ~/.local/state/kelvrin-standin.
    bool startRunCommand()
    {
        const QString standIn = home() + QStringLiteral("/.local/state/kelvrin-standin");
        QSettings settings(standIn + QStringLiteral("/config/com.kelvrin.app.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("didCompleteOnboarding"), true);
        settings.sync();
        QProcessEnvironment environment = desktopSession();
        environment.insert(QStringLiteral("KELVRIN_BUILD_DIR"), QStringLiteral(KELVRIN_BINARY_DIR));
        environment.insert(QStringLiteral("KELVRIN_RUN_NO_BUILD"), QStringLiteral("1"));
        m_run.setProcessEnvironment(environment);
        m_run.setWorkingDirectory(QStringLiteral(KELVRIN_SOURCE_DIR));
        m_run.setProcessChannelMode(QProcess::MergedChannels);
        m_run.setStandardOutputFile(m_home.path() + QStringLiteral("/run.log"));
        ProcessTie::toThisProcess(m_run);
        m_run.start(QStringLiteral("bash"), {QStringLiteral(KELVRIN_SOURCE_DIR "/scripts/run.sh")});
        return m_run.waitForStarted(10'000);
    }

    QString runLog() const
    {
        QFile file(m_home.path() + QStringLiteral("/run.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    bool startApp()
    {
        m_app.setProcessEnvironment(session());
        m_app.setProcessChannelMode(QProcess::MergedChannels);
        m_app.setStandardOutputFile(m_home.path() + QStringLiteral("/kelvrin.log"));
        ProcessTie::toThisProcess(m_app);
        m_app.start(QStringLiteral(KELVRIN_APP_PATH), {});
        return m_app.waitForStarted(10'000);
    }

    // The desktop's settings daemon runs a custom shortcut's command through
    // the shell's rules; gives the command's exit code, or -1.
    int runAsTheDesktop(const QString &commandLine)
    {
        return runIn(session(), commandLine);
    }
    int runIn(const QProcessEnvironment &environment, const QString &commandLine)
    {
        m_command.setProcessEnvironment(environment);
        m_command.setProcessChannelMode(QProcess::MergedChannels);
        m_command.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
        if (!m_command.waitForFinished(15'000) || m_command.exitStatus() != QProcess::NormalExit)
            return -1;
        m_commandOutput = QString::fromUtf8(m_command.readAll());
        return m_command.exitCode();
    }

    // The stored command of one of our entries, read back by the desktop's tool.
    static QString storedCommand(const QString &action)
    {
        const QString entry = kEntryFolder + DesktopCustomShortcuts::entryPrefix() + action + QLatin1Char('/');
        return decodeString(PrivateSettingsStore::run(
            QStringLiteral("gsettings"),
            {QStringLiteral("get"), kEntrySchema + QLatin1Char(':') + entry, QStringLiteral("command")}));
    }

    QStringList visibleWindows(const QString &name = {}) const
    {
        QStringList arguments = {QStringLiteral("search"), QStringLiteral("--onlyvisible")};
        // The run command's app is the only program on the test's display.
        if (m_app.state() != QProcess::NotRunning)
            arguments << QStringLiteral("--pid") << QString::number(m_app.processId());
        if (!name.isEmpty())
            arguments << QStringLiteral("--name") << name;
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), arguments);
        if (!xdotool.waitForFinished(10'000))
            return {};
        // Exit code 1: nothing found.
        return QString::fromUtf8(xdotool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    bool waitForPanel(bool shown) const
    {
        return waitUntil([&] { return visibleWindows(QStringLiteral("^Kelvrin$")).isEmpty() != shown; }, 30s);
    }

    QString appLog() const
    {
        QFile file(m_home.path() + QStringLiteral("/kelvrin.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_home;
    QProcess m_app;
    QProcess m_run;
    QProcess m_command;
    QString m_commandOutput;
};

} // namespace

TEST_F(DesktopShortcutCommands, TheStoredCommandsReadBackAndActOnTheRunningApp)
{
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(waitForPanel(true)) << "the app shows its panel\n" << appLog().toStdString();

    // A GNOME Wayland session where no hot key reaches the app: the user
    // presses the button, with the app's real executable as the program.
    HotkeySetupModel model({true, QStringLiteral("GNOME"), false},
                           DesktopCustomShortcuts::forDesktop(DesktopCustomShortcuts::Desktop::Gnome),
                           QStringLiteral(KELVRIN_APP_PATH));
    HotkeySetupModel::KeyStatus status;
    status.pending = false;
    for (const HotkeyBinding &binding : HotkeyTable::bindings())
        status.unsupported.insert(binding.id);
    model.setKeyStatus(status);
    ASSERT_TRUE(model.offersDesktopShortcuts());
    model.press();
    ASSERT_TRUE(waitUntil([&] { return !model.isBusy(); }, 30s)) << "the press's changes were written";
    ASSERT_EQ(model.addedCount(), int(HotkeyTable::bindings().size())) << model.resultText().toStdString();

    // The desktop's settings daemon finds our entries through its list.
    const QString list = PrivateSettingsStore::run(QStringLiteral("gsettings"),
                                                   {QStringLiteral("get"), kMediaKeys, QStringLiteral("custom-keybindings")});
    for (const QString &action : {QStringLiteral("toggle"), QStringLiteral("panic")}) {
        SCOPED_TRACE(action.toStdString());
        const QString entry = kEntryFolder + DesktopCustomShortcuts::entryPrefix() + action + QLatin1Char('/');
        EXPECT_TRUE(list.contains(QLatin1Char('\'') + entry + QLatin1Char('\''))) << list.toStdString();
        EXPECT_EQ(decodeString(PrivateSettingsStore::run(QStringLiteral("dconf"),
                                                         {QStringLiteral("read"), entry + QStringLiteral("binding")})),
                  HotkeyTable::byCommandName(action)->desktopAccelerator());
    }

    // Each key's command, run as the desktop runs it, acts on the running app.
    const QString toggle = storedCommand(QStringLiteral("toggle"));
    ASSERT_EQ(runAsTheDesktop(toggle), 0) << toggle.toStdString() << ": " << m_commandOutput.toStdString();
    EXPECT_TRUE(waitForPanel(false)) << "the toggle key hides the panel";
    ASSERT_EQ(runAsTheDesktop(toggle), 0) << toggle.toStdString() << ": " << m_commandOutput.toStdString();
    EXPECT_TRUE(waitForPanel(true)) << "and shows it again";

    const QString panic = storedCommand(QStringLiteral("panic"));
    ASSERT_EQ(runAsTheDesktop(panic), 0) << panic.toStdString() << ": " << m_commandOutput.toStdString();
    EXPECT_TRUE(waitUntil([&] { return visibleWindows().isEmpty(); }, 30s)) << "the panic key hides every window";
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

// The README's run command keeps the app's data apart from a real
// installation's (its own XDG_DATA_HOME), but GNOME runs a shortcut's command
// in the desktop's own session, which names no such folder. The stored
// commands, and the bare command a user binds by hand, still reach that app.
TEST_F(DesktopShortcutCommands, TheStoredCommandsReachTheRunCommandsAppFromTheDesktopsSession)
{
    ASSERT_TRUE(startRunCommand());
    ASSERT_TRUE(waitForPanel(true)) << "the run command's app shows its panel\n" << runLog().toStdString();

    // The user presses Add in that app: its keys name its program and its
    // data folder, where the run command keeps it.
    const QString appsFolder = QFileInfo(home() + QStringLiteral("/.local/state/kelvrin-standin/data/Kelvrin")).canonicalFilePath();
    ASSERT_FALSE(appsFolder.isEmpty());
    HotkeySetupModel model({true, QStringLiteral("GNOME"), false},
                           DesktopCustomShortcuts::forDesktop(DesktopCustomShortcuts::Desktop::Gnome),
                           QStringLiteral(KELVRIN_APP_PATH), appsFolder);
    HotkeySetupModel::KeyStatus status;
    status.pending = false;
    for (const HotkeyBinding &binding : HotkeyTable::bindings())
        status.unsupported.insert(binding.id);
    model.setKeyStatus(status);
    model.press();
    ASSERT_TRUE(waitUntil([&] { return !model.isBusy(); }, 30s)) << "the press's changes were written";
    ASSERT_EQ(model.addedCount(), int(HotkeyTable::bindings().size())) << model.resultText().toStdString();

    const QString toggle = storedCommand(QStringLiteral("toggle"));
    EXPECT_TRUE(toggle.endsWith(QStringLiteral(" --data-folder ") + appsFolder)) << toggle.toStdString();
    ASSERT_EQ(runIn(desktopSession(), toggle), 0) << toggle.toStdString() << ": " << m_commandOutput.toStdString();
    EXPECT_TRUE(waitForPanel(false)) << "the toggle key hides the panel";

    const QString bare = QStringLiteral("'" KELVRIN_APP_PATH "' --action toggle");
    ASSERT_EQ(runIn(desktopSession(), bare), 0) << bare.toStdString() << ": " << m_commandOutput.toStdString();
    EXPECT_TRUE(waitForPanel(true)) << "the bare command shows it again";

    const QString panic = storedCommand(QStringLiteral("panic"));
    ASSERT_EQ(runIn(desktopSession(), panic), 0) << panic.toStdString() << ": " << m_commandOutput.toStdString();
    EXPECT_TRUE(waitUntil([&] { return visibleWindows().isEmpty(); }, 30s)) << "the panic key hides every window";
    EXPECT_EQ(m_run.state(), QProcess::Running) << runLog().toStdString();
}
