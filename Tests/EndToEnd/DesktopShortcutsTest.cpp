// The desktop's own custom shortcuts as a user on GNOME meets them with the
// README's run command: the stand-in keeps the app's data and settings apart
// from a real installation's, yet the app reads and writes the desktop's own
// keyboard settings, and the commands the desktop runs in its own session
// reach it.
#include "AccessibleTree.h"
#include "DesktopSession.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

const QString kMediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kEntrySchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
const QString kEntryFolder = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

// Kelvrin's actions and the keys an earlier Add gave them.
const QList<std::pair<QString, QString>> kActions = {
    {QStringLiteral("toggle"), QStringLiteral("c")},       {QStringLiteral("interview"), QStringLiteral("i")},
    {QStringLiteral("depth-engineer"), QStringLiteral("7")}, {QStringLiteral("depth-architect"), QStringLiteral("8")},
    {QStringLiteral("depth-executive"), QStringLiteral("9")}, {QStringLiteral("minutes"), QStringLiteral("s")},
    {QStringLiteral("ask-screen"), QStringLiteral("v")},   {QStringLiteral("ask"), QStringLiteral("Return")},
    {QStringLiteral("follow-up"), QStringLiteral("f")},    {QStringLiteral("panic"), QStringLiteral("e")},
    {QStringLiteral("click-through"), QStringLiteral("u")},
};

class DesktopShortcutsFromTheRunCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "openbox", "dbus-daemon", "xdotool", "xprop", "gsettings", "pulseaudio",
                                 "gnome-keyring-daemon"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "needs " << tool << " (scripts/setup.sh --tests installs it)";
        }
        QString reason;
        if (!AccessibleTree::helperAvailable(&reason))
            GTEST_SKIP() << reason.toStdString();
        ASSERT_TRUE(m_desktop.start(&reason)) << reason.toStdString();
        m_session = m_desktop.environment();
        // A GNOME session keeps its settings in dconf, started by its bus.
        m_session.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        m_session.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("dconf"));
    }

    void TearDown() override
    {
        if (m_run.state() != QProcess::NotRunning)
            DesktopSession::stopGroup(m_run, 20000);
    }

    // A program run in the desktop's session; its output, or nothing when it failed.
    std::optional<QString> inSession(const QString &program, const QStringList &arguments, int *status = nullptr) const
    {
        QProcess process;
        process.setProcessEnvironment(m_session);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(20'000) || process.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        if (status)
            *status = process.exitCode();
        const QString output = QString::fromUtf8(process.readAll()).trimmed();
        return process.exitCode() == 0 || status ? std::optional<QString>(output) : std::nullopt;
    }

    bool gsettingsSet(const QString &where, const QString &key, const QString &value) const
    {
        return inSession(QStringLiteral("gsettings"), {QStringLiteral("set"), where, key, value}).has_value();
    }
    QString gsettingsGet(const QString &where, const QString &key) const
    {
        return inSession(QStringLiteral("gsettings"), {QStringLiteral("get"), where, key}).value_or(QString());
    }
    static QString entry(const QString &name) { return kEntrySchema + QLatin1Char(':') + kEntryFolder + name + QLatin1Char('/'); }

    void startRunCommand()
    {
        QProcessEnvironment environment = m_session;
        environment.insert(QStringLiteral("KELVRIN_BUILD_DIR"), QStringLiteral(KELVRIN_BINARY_DIR));
        environment.insert(QStringLiteral("KELVRIN_RUN_NO_BUILD"), QStringLiteral("1"));
        m_run.setProcessEnvironment(environment);
        m_run.setWorkingDirectory(QStringLiteral(KELVRIN_SOURCE_DIR));
        m_run.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_run, &QProcess::readyRead, [this] { m_output += m_run.readAll(); });
        DesktopSession::startInOwnGroup(m_run, QStringLiteral("bash"), {QStringLiteral(KELVRIN_SOURCE_DIR "/scripts/run.sh")});
    }

    AccessibleTree waitForTree(const std::function<bool(const AccessibleTree &)> &holds) const
    {
        AccessibleTree last;
        waitUntil(
            [&] {
                last = AccessibleTree::read(m_desktop.environment(), QStringLiteral("Kelvrin"));
                return holds(last);
            },
            60s);
        return last;
    }

    DesktopSession m_desktop;
    QProcessEnvironment m_session;
    QProcess m_run;
    QByteArray m_output;
};

} // namespace

// The user's desktop holds a shortcut of their own and Kelvrin's keys from a
// build folder that has since gone. The run command's app sees both (it reads
// the desktop's settings, not the stand-in's), its Add points Kelvrin's keys
// at itself and leaves the user's own, and the desktop's run of a stored key,
// in the desktop's own session, reaches it.
TEST_F(DesktopShortcutsFromTheRunCommand, AddRepairsKelvrinsKeysKeepsTheUsersOwnAndTheDesktopsRunReachesTheApp)
{
    QStringList list = {QLatin1Char('\'') + kEntryFolder + QStringLiteral("custom0/'")};
    ASSERT_TRUE(gsettingsSet(entry(QStringLiteral("custom0")), QStringLiteral("name"), QStringLiteral("Terminal")));
    ASSERT_TRUE(gsettingsSet(entry(QStringLiteral("custom0")), QStringLiteral("command"), QStringLiteral("x-terminal-emulator")));
    ASSERT_TRUE(gsettingsSet(entry(QStringLiteral("custom0")), QStringLiteral("binding"), QStringLiteral("<Primary><Alt>t")));
    for (const auto &[action, key] : kActions) {
        const QString name = QStringLiteral("kelvrin-") + action;
        ASSERT_TRUE(gsettingsSet(entry(name), QStringLiteral("name"), QStringLiteral("Kelvrin: ") + action));
        ASSERT_TRUE(gsettingsSet(entry(name), QStringLiteral("command"),
                                 QStringLiteral("/opt/kelvrin-old-build/kelvrin --action ") + action));
        ASSERT_TRUE(gsettingsSet(entry(name), QStringLiteral("binding"), QStringLiteral("<Control><Alt>") + key));
        list.append(QLatin1Char('\'') + kEntryFolder + name + QStringLiteral("/'"));
    }
    ASSERT_TRUE(gsettingsSet(kMediaKeys, QStringLiteral("custom-keybindings"), QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']')));

    startRunCommand();
    const QString add = QStringLiteral("Add Keys to GNOME Shortcuts");
    const AccessibleTree offered = waitForTree([&](const AccessibleTree &t) { return t.find(QStringLiteral("push button"), add).has_value(); });
    ASSERT_TRUE(offered.find(QStringLiteral("push button"), add))
        << "the app sees the desktop's stale entries and offers to repair them\n" << m_output.toStdString();
    // The button sits below the welcome window's fold: the user scrolls to it.
    const auto heading = offered.find(QStringLiteral("label"), QStringLiteral("Welcome to Kelvrin"));
    ASSERT_TRUE(heading);
    ASSERT_TRUE(m_desktop.xdotool({QStringLiteral("mousemove"), QString::number(heading->box.center().x()),
                                   QString::number(heading->box.center().y()), QStringLiteral("click"),
                                   QStringLiteral("--repeat"), QStringLiteral("15"), QStringLiteral("5")}));
    const auto scrolledTo = [&](const AccessibleTree &t) {
        const auto shown = t.find(QStringLiteral("push button"), add);
        const auto under = t.find(QStringLiteral("label"), QStringLiteral("Before you start"));
        return shown && under && shown->box.bottom() < under->box.top();
    };
    const AccessibleTree scrolled = waitForTree(scrolledTo);
    ASSERT_TRUE(scrolledTo(scrolled)) << "the welcome window scrolls to the button";
    const auto button = scrolled.find(QStringLiteral("push button"), add);
    const QPoint centre = button->box.center();
    ASSERT_TRUE(m_desktop.xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                                   QStringLiteral("click"), QStringLiteral("1")}));

    // The desktop now holds Kelvrin's keys for this app, and the user's own as it was.
    const QString program = QFileInfo(QStringLiteral(KELVRIN_BINARY_DIR "/Sources/kelvrin")).canonicalFilePath();
    const QString dataFolder =
        QFileInfo(m_desktop.environment().value(QStringLiteral("HOME")) + QStringLiteral("/.local/state/kelvrin-standin/data/Kelvrin"))
            .canonicalFilePath();
    const QString panic = QStringLiteral("%1 --action panic --data-folder %2").arg(program, dataFolder);
    EXPECT_TRUE(waitUntil([&] { return gsettingsGet(entry(QStringLiteral("kelvrin-panic")), QStringLiteral("command")) == QLatin1Char('\'') + panic + QLatin1Char('\''); }, 30s))
        << gsettingsGet(entry(QStringLiteral("kelvrin-panic")), QStringLiteral("command")).toStdString();
    EXPECT_EQ(gsettingsGet(entry(QStringLiteral("kelvrin-panic")), QStringLiteral("binding")), QStringLiteral("'<Control><Alt>e'"));
    EXPECT_EQ(gsettingsGet(entry(QStringLiteral("custom0")), QStringLiteral("command")), QStringLiteral("'x-terminal-emulator'"));
    const QString listed = gsettingsGet(kMediaKeys, QStringLiteral("custom-keybindings"));
    EXPECT_EQ(listed, QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']')) << "each entry listed once, the user's first";

    // The app reads back what the desktop holds: every entry of its own
    // reaches it, so the one button now takes them away.
    const QString remove = QStringLiteral("Remove Kelvrin's Keys from GNOME Shortcuts");
    const auto repaired = [&](const AccessibleTree &t) {
        return t.find(QStringLiteral("push button"), remove).has_value() && !t.find(QStringLiteral("push button"), add)
            && !t.anyShowing([](const AccessibleTree::Node &node) { return node.name.contains(QLatin1String("do not reach")); });
    };
    EXPECT_TRUE(repaired(waitForTree(repaired))) << m_output.toStdString();

    // GNOME runs the stored command in its own session, which names no data folder of the app's.
    int status = -1;
    const auto said = inSession(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), panic}, &status);
    ASSERT_TRUE(said);
    EXPECT_EQ(status, 0) << said->toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            return !m_desktop.run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("Kelvrin")})
                        .has_value();
        },
        30s))
        << "the panic key hides every window";
}
