// What the app says about its keys where only the desktop's own custom
// shortcuts reach it (GNOME on Wayland without a shortcuts portal): the
// overlay's notice, the Settings section and the menu read the desktop's
// real settings store (dconf on the test's private bus), also when the
// user's own shortcut holds one of the keys.
#include "AppDelegate.h"
#include "AppModel.h"
#include "HotkeyManager.h"
#include "HotkeySetupModel.h"
#include "NullUpdater.h"
#include "OnboardingModel.h"
#include "OverlayWindow.h"
#include "PermissionProbe.h"
#include "PortalHotkeyBackend.h"
#include "PrivateSettingsStore.h"
#include "ShellMenuBuilder.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

// The welcome window's capture checks play no part here.
class NoProbe final : public PermissionProbe
{
public:
    bool microphoneAvailable() override { return true; }
    bool screenCaptureAvailable() override { return true; }
};

const QString kMediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kEntrySchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
const QString kEntryFolder = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

QString gsettings(const QStringList &arguments)
{
    return PrivateSettingsStore::run(QStringLiteral("gsettings"), arguments);
}

// A shortcut the user made in GNOME's keyboard settings.
void addUserShortcut(const QString &name, const QString &title, const QString &accelerator)
{
    const QString path = kEntryFolder + name + QLatin1Char('/');
    const QString where = kEntrySchema + QLatin1Char(':') + path;
    gsettings({QStringLiteral("set"), where, QStringLiteral("name"), title});
    gsettings({QStringLiteral("set"), where, QStringLiteral("command"), QStringLiteral("gnome-screenshot -c")});
    gsettings({QStringLiteral("set"), where, QStringLiteral("binding"), accelerator});
    gsettings({QStringLiteral("set"), kMediaKeys, QStringLiteral("custom-keybindings"),
               QStringLiteral("['%1']").arg(path)});
}

class DesktopShortcutTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PrivateSettingsStore::useAndClear();
        ASSERT_TRUE(m_folder.isValid());
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    }

    void TearDown() override
    {
        m_app.reset();
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    // The app as main() starts it on a desktop whose portal gives no keys.
    AppDelegate &launchApp()
    {
        AppDelegate::Options options;
        options.databasePath = m_folder.filePath(QStringLiteral("history.db"));
        options.secretKeyPrefix = QStringLiteral("shortcut-texts-");
        options.startsAutomatically = false;
        options.updater = std::make_unique<NullUpdater>();
        options.hotkeys = std::make_unique<HotkeyManager>(std::make_unique<PortalHotkeyBackend>(
            QDBusConnection::sessionBus(), QStringLiteral("org.kelvrin.Test.NoShortcutsPortal")));
        m_app = std::make_unique<AppDelegate>(std::move(options));
        m_app->launch();
        EXPECT_TRUE(waitUntil([&] { return m_app->hotkeys().registrationFailures().size() == 11; }, 10s));
        return *m_app;
    }

    // The key the app's menu shows beside an item.
    std::string menuKey(const QString &item) const
    {
        ShellMenuBuilder builder(m_app->model(), m_app->session(), m_app->audioManager(),
                                 m_app->transcriptionManager(), m_app->updater(), {});
        QMenu menu;
        builder.populate(menu);
        for (QAction *action : menu.actions()) {
            if (action->text() == item)
                return action->shortcut().toString(QKeySequence::NativeText).toStdString();
        }
        return "<no " + item.toStdString() + ">";
    }

    QTemporaryDir m_folder;
    std::unique_ptr<AppDelegate> m_app;
};

TEST_F(DesktopShortcutTexts, WithEveryKeyInTheDesktopsShortcutsNothingSaysThePanicKeyIsMissing)
{
    {
        // An earlier run added the keys.
        AppDelegate &first = launchApp();
        first.hotkeySetup().press();
        ASSERT_TRUE(waitUntil([&] { return !first.hotkeySetup().isBusy(); }, 30s));
        ASSERT_EQ(first.hotkeySetup().addedCount(), 11) << first.hotkeySetup().resultText().toStdString();
        m_app.reset();
    }
    AppDelegate &app = launchApp();
    EXPECT_EQ(app.model().panicHotkeyWarning().value_or(QStringLiteral("(none)")).toStdString(), "(none)");
    EXPECT_EQ(app.hotkeySetup().summary().toStdString(),
              "11 of Kelvrin's 11 keys are in GNOME's keyboard shortcuts and work in every window.");
    EXPECT_EQ(menuKey(QStringLiteral("Panic Hide")), "Ctrl+Alt+E");
}

TEST_F(DesktopShortcutTexts, AKeyTheUsersOwnShortcutHoldsIsNamedWithWhatHoldsIt)
{
    addUserShortcut(QStringLiteral("custom0"), QStringLiteral("Screenshot to clipboard"),
                    QStringLiteral("<Primary><Alt>e"));
    AppDelegate &app = launchApp();
    app.hotkeySetup().press();
    ASSERT_TRUE(waitUntil([&] { return !app.hotkeySetup().isBusy(); }, 30s));
    ASSERT_EQ(app.hotkeySetup().addedCount(), 10) << app.hotkeySetup().resultText().toStdString();

    const QString summary = app.hotkeySetup().summary();
    EXPECT_TRUE(summary.startsWith(
        QStringLiteral("10 of Kelvrin's 11 keys are in GNOME's keyboard shortcuts and work in every window.")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("“Screenshot to clipboard” uses Ctrl+Alt+E"))) << summary.toStdString();
    const QString warning = app.model().panicHotkeyWarning().value_or(QString());
    EXPECT_TRUE(warning.contains(QStringLiteral("GNOME's keyboard shortcut “Screenshot to clipboard” uses that key")))
        << warning.toStdString();
    EXPECT_FALSE(warning.contains(QStringLiteral("offers no global shortcuts"))) << warning.toStdString();
    // The desktop takes the key before any window sees it: the menu offers none.
    EXPECT_EQ(menuKey(QStringLiteral("Panic Hide")), "");
    EXPECT_EQ(menuKey(QStringLiteral("Click-Through Overlay")), "Ctrl+Alt+U");
}

// The user moved Kelvrin's "What should I say?" entry to a key of their own
// in GNOME's keyboard settings: the overlay's key cap and the welcome
// window name that key, and taking Kelvrin's keys away leaves it.
TEST_F(DesktopShortcutTexts, AKeyTheUserMovedKelvrinsEntryToIsTheOneNamedAndRemoveLeavesIt)
{
    {
        AppDelegate &first = launchApp();
        first.hotkeySetup().press();
        ASSERT_TRUE(waitUntil([&] { return !first.hotkeySetup().isBusy(); }, 30s));
        ASSERT_EQ(first.hotkeySetup().addedCount(), 11) << first.hotkeySetup().resultText().toStdString();
        m_app.reset();
    }
    gsettings({QStringLiteral("set"), kEntrySchema + QLatin1Char(':') + kEntryFolder + QStringLiteral("kelvrin-ask/"),
               QStringLiteral("binding"), QStringLiteral("<Primary><Alt>a")});

    AppDelegate &app = launchApp();
    app.model().setOverlayMode(OverlayMode::expanded);
    app.model().setIsOverlayVisible(true);
    ASSERT_TRUE(waitUntil([&] { return app.overlayWindow() && app.overlayWindow()->isVisible(); }));
    const auto overlayKeycap = [&] {
        return app.overlayWindow()->findChild<QLabel *>(QStringLiteral("whatShouldISayKeycap"))->text().toStdString();
    };
    const auto welcomeKeys = [] {
        NoProbe probe;
        const OnboardingModel welcome(probe, true, nullptr);
        return welcome.shortcuts().first().keys.toStdString();
    };
    EXPECT_EQ(overlayKeycap(), "Ctrl+Alt+A");
    EXPECT_EQ(welcomeKeys(), "Ctrl+Alt+A");
    EXPECT_EQ(app.hotkeySetup().summary().toStdString(),
              "11 of Kelvrin's 11 keys are in GNOME's keyboard shortcuts and work in every window.");

    app.hotkeySetup().press();
    ASSERT_TRUE(waitUntil([&] { return !app.hotkeySetup().isBusy(); }, 30s));
    EXPECT_EQ(app.hotkeySetup().addedCount(), 1) << app.hotkeySetup().resultText().toStdString();
    EXPECT_EQ(gsettings({QStringLiteral("get"), kEntrySchema + QLatin1Char(':') + kEntryFolder + QStringLiteral("kelvrin-ask/"),
                         QStringLiteral("binding")})
                  .trimmed()
                  .toStdString(),
              "'<Primary><Alt>a'");
    EXPECT_EQ(overlayKeycap(), "Ctrl+Alt+A");
    EXPECT_EQ(welcomeKeys(), "Ctrl+Alt+A");
}

} // namespace
