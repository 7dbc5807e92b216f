// The app names each hot key as the keyboard layout types it, and says where
// it works as it really does: the menu, the overlay's keycaps and tooltips,
// its notice and the welcome window, on a display of the test's own with the
// app's real key handling, the layout switched as users switch it.
#include "AppModel.h"
#include "GlobalKeysX11Fixture.h"
#include "HotkeyManager.h"
#include "OnboardingView.h"
#include "OverlayWindow.h"
#include "PortalHotkeyBackend.h"
#include "ShellCommands.h"
#include "ShellMenuBuilder.h"
#include "StandInPortal.h"
#include "TestEnvironment.h"
#include "TrayController.h"
#include "X11Session.h"
#include "XcbHotkeyBackend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

// Linux input-event code of the panic key's position (the US E).
constexpr quint8 kPanicKeycode = 18 + 8;

bool setLayout(const QStringList &arguments)
{
    return X11Session::run(QStringLiteral("setxkbmap"), QStringList{QStringLiteral("-option"), QString()} + arguments)
        .has_value();
}

OnboardingView *welcome()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *view = qobject_cast<OnboardingView *>(widget); view && view->isVisible())
            return view;
    }
    return nullptr;
}

std::string labelText(QWidget *window, const QString &name)
{
    auto *label = window ? window->findChild<QLabel *>(name) : nullptr;
    return (label ? label->text() : QStringLiteral("<no %1>").arg(name)).toStdString();
}

class HotkeyTextsX11 : public GlobalKeysX11Fixture
{
protected:
    // The app as main() wires it, with the full menu; `hotkeys` replaces the
    // real X key handling where given.
    AppDelegate &launchApp(std::unique_ptr<HotkeyRegistrar> hotkeys = {})
    {
        auto configure = [&hotkeys](AppDelegate::Options &options) {
            if (hotkeys)
                options.hotkeys = std::move(hotkeys);
            options.menuBuilder = [](AppDelegate &delegate) -> std::unique_ptr<MenuBuilder> {
                ShellCommands *commands = &delegate.commands();
                ShellMenuBuilder::Commands menuCommands;
                menuCommands.openSettings = [commands] { commands->openSettings(); };
                return std::make_unique<ShellMenuBuilder>(delegate.model(), delegate.session(),
                                                          delegate.audioManager(), delegate.transcriptionManager(),
                                                          delegate.updater(), std::move(menuCommands));
            };
        };
        return launchWithGlobalKeys(configure);
    }

    // The overlay on screen (the welcome window opens with it the first time).
    OverlayWindow *showOverlay(AppDelegate &app)
    {
        app.model().setIsOverlayVisible(true);
        OverlayWindow *overlay = app.overlayWindow();
        if (!QTest::qWaitForWindowExposed(overlay, TestEnvironment::windowExposeTimeoutMs))
            return nullptr;
        waitUntil([] { return welcome() != nullptr; }, 10s);
        return overlay;
    }

    // The key an item of the app's menu shows, the menu opened as a right
    // click on the overlay opens it.
    static std::string menuKey(AppDelegate &app, const QString &item)
    {
        OverlayWindow *overlay = app.overlayWindow();
        overlay->onContextMenu(overlay->mapToGlobal(overlay->rect().center()));
        QMenu *menu = app.tray()->menu();
        if (!waitUntil([&] { return menu->isVisible(); }, 10s))
            return "<no menu>";
        QString shown = QStringLiteral("<no %1>").arg(item);
        for (QAction *action : menu->actions()) {
            if (action->text() == item)
                shown = action->shortcut().toString(QKeySequence::NativeText);
        }
        menu->hide();
        return shown.toStdString();
    }
};

TEST_F(HotkeyTextsX11, EveryTextFollowsTheLayoutAndTheKeyShownIsTheKeyThatActs)
{
    AppDelegate &app = launchApp();
    ASSERT_TRUE(m_keys->failures().isEmpty());
    OverlayWindow *overlay = showOverlay(app);
    ASSERT_NE(overlay, nullptr);
    auto *followUp = overlay->findChild<QAbstractButton *>(QStringLiteral("followUpButton"));
    ASSERT_NE(followUp, nullptr);
    EXPECT_EQ(followUp->toolTip().toStdString(), "Follow-up questions (Ctrl+Alt+F)");
    EXPECT_EQ(menuKey(app, QStringLiteral("Panic Hide")), "Ctrl+Alt+E");

    struct Layout
    {
        QStringList arguments;
        // What the panic, follow-up and click-through positions type there.
        std::string panic;
        QString followUp;
        std::string clickThrough;
    };
    const Layout layouts[] = {
        {{QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("dvorak")}, ".", QStringLiteral("U"), "G"},
        {{QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("colemak")}, "F", QStringLiteral("T"), "L"},
    };
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.arguments.join(QLatin1Char(' ')).toStdString());
        ASSERT_TRUE(setLayout(layout.arguments));
        const QString followUpHelp = QStringLiteral("Follow-up questions (Ctrl+Alt+%1)").arg(layout.followUp);
        EXPECT_TRUE(waitUntil([&] { return followUp->toolTip() == followUpHelp; }, 10s))
            << followUp->toolTip().toStdString();
        EXPECT_EQ(menuKey(app, QStringLiteral("Panic Hide")), "Ctrl+Alt+" + layout.panic);
        EXPECT_EQ(menuKey(app, QStringLiteral("Click-Through Overlay")), "Ctrl+Alt+" + layout.clickThrough);
        EXPECT_EQ(labelText(welcome(), QStringLiteral("shortcutKeys1")), "Ctrl+Alt+" + layout.panic);
    }

    // On Colemak the key the app shows for the panic hide is the one that
    // hides everything: F where a US keyboard has E.
    X11Session::key(QStringLiteral("ctrl+alt+f"));
    EXPECT_TRUE(waitUntil([&] { return app.model().isPanicked(); }, 10s));
}

// A menu left open while the user switches the keyboard layout shows the
// new layout's keys at once, without being closed and opened again.
TEST_F(HotkeyTextsX11, AnOpenMenuFollowsALayoutSwitch)
{
    ASSERT_TRUE(setLayout({QStringLiteral("us")}));
    AppDelegate &app = launchApp();
    ASSERT_TRUE(m_keys->failures().isEmpty());
    OverlayWindow *overlay = showOverlay(app);
    ASSERT_NE(overlay, nullptr);
    if (OnboardingView *view = welcome())
        view->close();
    const auto restore = qScopeGuard([] { setLayout({QStringLiteral("us")}); });
    overlay->onContextMenu(overlay->mapToGlobal(overlay->rect().center()));
    QMenu *menu = app.tray()->menu();
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }, 10s));
    const auto keyOf = [menu](const char *item) {
        for (QAction *action : menu->actions()) {
            if (action->text() == QLatin1String(item))
                return action->shortcut().toString(QKeySequence::NativeText).toStdString();
        }
        return std::string("<no item>");
    };
    EXPECT_EQ(keyOf("Toggle Overlay"), "Ctrl+Alt+C");
    EXPECT_EQ(keyOf("Panic Hide"), "Ctrl+Alt+E");

    // Dvorak types J, "." and G on the positions of C, E and U.
    ASSERT_TRUE(setLayout({QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("dvorak")}));
    EXPECT_TRUE(waitUntil([&] { return keyOf("Panic Hide") == "Ctrl+Alt+."; }, 10s)) << keyOf("Panic Hide");
    EXPECT_TRUE(menu->isVisible()) << "the menu stayed open";
    EXPECT_EQ(keyOf("Toggle Overlay"), "Ctrl+Alt+J");
    EXPECT_EQ(keyOf("Click-Through Overlay"), "Ctrl+Alt+G");
    menu->hide();
}

TEST_F(HotkeyTextsX11, NoTextOffersAKeyThatAnotherProgramHolds)
{
    // Another program holds Ctrl+Alt+E before the app starts.
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    std::free(xcb_request_check(other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                                             kPanicKeycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));

    AppDelegate &app = launchApp();
    ASSERT_EQ(m_keys->failures().keys(), QList<quint32>{10});
    OverlayWindow *overlay = showOverlay(app);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(menuKey(app, QStringLiteral("Panic Hide")), "");
    EXPECT_EQ(menuKey(app, QStringLiteral("Click-Through Overlay")), "Ctrl+Alt+U");
    EXPECT_TRUE(app.model().panicHotkeyWarning().value_or(QString()).startsWith(
        QStringLiteral("Panic hide (Ctrl+Alt+E) could not be registered — another app is using that shortcut.")));
    EXPECT_EQ(labelText(welcome(), QStringLiteral("shortcutText1")),
              "Panic — hide everything, stop listening (another program holds it)");
    xcb_disconnect(other);
}

TEST_F(HotkeyTextsX11, WithoutGlobalKeysTheKeysWorkInTheAppsWindowsAsTheTextsSay)
{
    // A desktop that gives no app global keys (a Wayland session without the
    // shortcuts portal): no portal answers on the bus.
    StandInPortal neverStarted;
    AppDelegate &app = launchApp(std::make_unique<HotkeyManager>(
        std::make_unique<PortalHotkeyBackend>(QDBusConnection::sessionBus(), neverStarted.serviceName())));
    ASSERT_TRUE(waitUntil([&] { return app.hotkeys().registrationFailures().size() == 11; }, 10s));
    EXPECT_TRUE(app.model().panicHotkeyWarning().value_or(QString()).startsWith(
        QStringLiteral("Panic hide (Ctrl+Alt+E) works only while one of Kelvrin's windows has the focus")))
        << app.model().panicHotkeyWarning().value_or(QString()).toStdString();

    OverlayWindow *overlay = showOverlay(app);
    ASSERT_NE(overlay, nullptr);
    OnboardingView *view = welcome();
    ASSERT_NE(view, nullptr);
    // No tray on this display: the welcome window must not send the user to
    // keys that do nothing while a call's window has the focus.
    const QString trayDetail = QString::fromStdString(labelText(view, QStringLiteral("trayDetail")));
    EXPECT_FALSE(trayDetail.contains(QStringLiteral("use the hot keys"))) << trayDetail.toStdString();
    for (const char *part : {"Ctrl+Alt+C shows or hides the overlay only while one of Kelvrin's windows has the focus.",
                             "Ctrl+Alt+E hides everything and stops listening only while one of Kelvrin's windows has "
                             "the focus.",
                             "Keep the overlay on screen."})
        EXPECT_TRUE(trayDetail.contains(QString::fromUtf8(part))) << trayDetail.toStdString();
    EXPECT_EQ(labelText(view, QStringLiteral("shortcutText1")),
              "Panic — hide everything, stop listening (only in Kelvrin's windows)");
    const QString panicNote = QString::fromStdString(labelText(view, QStringLiteral("panicNote")));
    EXPECT_TRUE(panicNote.contains(QStringLiteral("throws away the live transcript and the answer")))
        << panicNote.toStdString();
    EXPECT_TRUE(panicNote.contains(QStringLiteral("Start Listening"))) << panicNote.toStdString();
    EXPECT_EQ(menuKey(app, QStringLiteral("Panic Hide")), "Ctrl+Alt+E");

    // In one of the app's windows the keys do what the texts say they do there.
    view->close();
    app.commands().openSettings();
    QWidget *settings = app.commands().settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(X11Session::activate(settings));
    X11Session::key(QStringLiteral("ctrl+alt+c"));
    EXPECT_TRUE(waitUntil([&] { return !app.model().isOverlayVisible(); }, 10s));
    X11Session::key(QStringLiteral("ctrl+alt+e"));
    EXPECT_TRUE(waitUntil([&] { return app.model().isPanicked(); }, 10s));
}

} // namespace
