// The app's own windows on the window managers of Debian's desktops that
// keep "above" windows (openbox, xfwm4 with its compositor, metacity): each
// opens above the always-on-top overlay and takes the focus, whoever opens it
// (the menu, the overlay, another window, the update check, the action
// command), and the overlay never covers it afterwards, when clicked or shown
// again. The overlay itself stays above other applications' windows. What
// is on top is read from the window manager's stacking list.
#include "AppModel.h"
#include "DatabaseManager.h"
#include "FakeUpdateFeedService.h"
#include "FeedUpdater.h"
#include "HotkeyNames.h"
#include "OverlayView.h"
#include "OverlayViewModel.h"
#include "OverlayWindow.h"
#include "ShellCommands.h"
#include "ShellMenuBuilder.h"
#include "ShellX11Fixture.h"
#include "TestEnvironment.h"
#include "TranscriptionManager.h"
#include "TrayController.h"
#include "X11Session.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QRegion>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <optional>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

// The X server's stacking order, read on a connection of the test's own.
class ServerStacking
{
public:
    ServerStacking()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root)
    {
    }
    ~ServerStacking() { xcb_disconnect(m_connection); }

    // Whether the window manager has taken the window (it lists the windows it manages).
    bool isManaged(unsigned long window) const
    {
        const QString out = X11Session::run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")})
                                .value_or(QString());
        return out.contains(QStringLiteral("0x%1").arg(window, 0, 16));
    }

    // Whether the server shows `upper` over `lower`: the top-level windows
    // that hold them (the window manager's frames) in the root's stacking
    // order, bottom to top.
    bool isAbove(unsigned long upper, unsigned long lower) const
    {
        const xcb_window_t upperTop = topLevel(xcb_window_t(upper));
        const xcb_window_t lowerTop = topLevel(xcb_window_t(lower));
        if (!upperTop || !lowerTop || upperTop == lowerTop)
            return false;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return false;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        int up = -1;
        int low = -1;
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (children[i] == upperTop)
                up = i;
            if (children[i] == lowerTop)
                low = i;
        }
        std::free(tree);
        return up >= 0 && low >= 0 && up > low;
    }

private:
    xcb_window_t topLevel(xcb_window_t window) const
    {
        for (int depth = 0; window && depth < 16; ++depth) {
            xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
            if (!tree)
                return 0;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == m_root)
                return window;
            window = parent;
        }
        return 0;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};

const ServerStacking &server()
{
    static const ServerStacking stacking;
    return stacking;
}

bool isAbove(unsigned long upper, unsigned long lower)
{
    return server().isAbove(upper, lower);
}

// Closes a window of the app, and lets one that goes on closing go now, as
// the event loop would: the sheet it stands for can then open anew.
void closeWindow(QWidget *window)
{
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QPushButton *buttonTitled(QWidget *window, const QString &text)
{
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->text() == text && button->isVisible())
            return button;
    }
    return nullptr;
}

// Another application's ordinary window, covering the screen as a browser
// or a call window might, on a connection of its own.
class OtherApplication
{
public:
    OtherApplication()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t background = 0x8fa8c0;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL, &background);
        const char title[] = "Other application";
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof(title) - 1, title);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~OtherApplication()
    {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
    }
    unsigned long window() const { return m_window; }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_window = 0;
};

class OwnWindowsAboveOverlay : public ShellX11Fixture, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        ShellX11Fixture::SetUp();
        if (IsSkipped())
            return;
        QString reason;
        if (!m_session.useWindowManager(QString::fromLatin1(GetParam()), &reason))
            GTEST_SKIP() << reason.toStdString();
        standIn().updateFeed()->setRelease(FeedUpdater::applicationVersion().text(), QString(),
                                           QStringLiteral("https://kelvrin.com/dl"));
    }

    // The app as main() wires it: the menu's commands and the update check
    // against the stand-in's feed.
    AppDelegate &launch()
    {
        AppDelegate &app = makeApp([this](AppDelegate::Options &options) {
            options.updater.reset();
            options.updaterFactory = [this](AppDelegate &delegate) {
                auto updater = delegate.makeFeedUpdater(&m_network);
                static_cast<FeedUpdater *>(updater.get())
                    ->setFeedAddress(standIn().baseUrl().resolved(QUrl(FakeUpdateFeedService::path())));
                return updater;
            };
            options.menuBuilder = [](AppDelegate &delegate) -> std::unique_ptr<MenuBuilder> {
                ShellCommands *commands = &delegate.commands();
                ShellMenuBuilder::Commands menuCommands;
                menuCommands.openSettings = [commands] { commands->openSettings(); };
                menuCommands.relaunch = [commands] { commands->confirmAndRelaunch(); };
                menuCommands.quit = [] {};
                return std::make_unique<ShellMenuBuilder>(delegate.model(), delegate.session(), delegate.audioManager(),
                                                          delegate.transcriptionManager(), delegate.updater(),
                                                          std::move(menuCommands));
            };
        });
        // A call on record, for the history's "Clear All History".
        app.database().saveMeetingRecord({QStringLiteral("m1"), QStringLiteral("Call — Jan 15, 2026"),
                                          QStringLiteral("Minutes"), QStringLiteral("[1] [Me] Hello"),
                                          QDateTime::currentDateTime()});
        app.launch();
        // Interview mode shows the job-description button.
        app.model().setCurrentPreset(CoachingPreset::interview());
        app.model().setOverlayMode(OverlayMode::expanded);
        app.model().setIsOverlayVisible(true);
        return app;
    }

    OverlayView *overlayView(AppDelegate &app)
    {
        return qobject_cast<OverlayView *>(app.overlayWindow()->contentWidget());
    }

    // Chooses an item of the app's menu as the user does, with clicks (the
    // overlay's right-click opens the same menu as the tray's icon).
    bool chooseFromMenu(AppDelegate &app, const QString &item)
    {
        const std::optional<QPoint> background = uncoveredBackground(app.overlayWindow());
        if (!background || !X11Session::click(*background, 3))
            return false;
        QMenu *menu = app.tray()->menu();
        if (!waitUntil([&] { return menu->isVisible(); }))
            return false;
        for (QAction *action : menu->actions()) {
            if (action->text() == item)
                return X11Session::click(menu->mapToGlobal(menu->actionGeometry(action).center()));
        }
        return false;
    }

    // Waits for the window of this title to come up above the overlay with
    // the focus; then clicks the overlay, as the user may, and checks that
    // the overlay still does not cover it. Returns the window.
    QWidget *expectAboveOverlay(AppDelegate &app, const QString &title)
    {
        return expectAboveOverlay(app, [title] { return X11Session::shownWindow(title); });
    }

    QWidget *expectAboveOverlay(AppDelegate &app, const std::function<QWidget *()> &find)
    {
        QWidget *window = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (window = find()) != nullptr && window->isVisible(); })) << "never opened";
        if (!window || !QTest::qWaitForWindowExposed(window, TestEnvironment::windowExposeTimeoutMs))
            return nullptr;
        const unsigned long id = window->winId();
        const unsigned long panel = app.overlayWindow()->winId();
        EXPECT_TRUE(waitUntil([&] { return isAbove(id, panel); }, 10s)) << "opens under the overlay";
        EXPECT_TRUE(waitUntil([&] { return X11Session::activeWindow() == id; }, 10s)) << "does not take the focus";
        EXPECT_TRUE(waitUntil([&] { return isAbove(app.overlayWindow()->winId(), m_other->window()); }))
            << "the overlay went under another application";

        // A click on the overlay's background raises the overlay, not over
        // the window. (While a modal question is open the overlay takes no click.)
        const std::optional<QPoint> background = uncoveredBackground(app.overlayWindow());
        if (!background || QApplication::activeModalWidget())
            return window; // the app's windows cover all of it
        X11Session::click(*background);
        EXPECT_TRUE(waitUntil([&] { return X11Session::activeWindow() == panel; }, 10s))
            << "the overlay took no click";
        EXPECT_TRUE(waitUntil([&] { return isAbove(id, panel); }, 10s)) << "the overlay covers it once clicked";
        return window;
    }

    // A point of the overlay's background, away from its controls, that no
    // other window of the app covers.
    static std::optional<QPoint> uncoveredBackground(OverlayWindow *overlay)
    {
        QRegion covered;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            // With room for the borders some window managers draw around a frame.
            if (window != overlay && window->isVisible())
                covered += window->frameGeometry().adjusted(-24, -24, 24, 24);
        }
        for (int y = 16; y < overlay->height() - 16; y += 12) {
            for (int x = 16; x < overlay->width() - 16; x += 12) {
                const QPoint global = overlay->mapToGlobal(QPoint(x, y));
                if (covered.contains(global))
                    continue;
                bool control = false;
                for (QWidget *under = overlay->childAt(x, y); under && under != overlay; under = under->parentWidget())
                    control = control || qobject_cast<QAbstractButton *>(under) || qobject_cast<QLineEdit *>(under)
                        || under->focusPolicy() != Qt::NoFocus;
                if (!control)
                    return global;
            }
        }
        return std::nullopt;
    }

    QNetworkAccessManager m_network;
    std::unique_ptr<OtherApplication> m_other;
};

} // namespace

TEST_P(OwnWindowsAboveOverlay, EveryWindowOpensAboveTheOverlayWithTheFocusWhoeverOpensIt)
{
    // The user works in another application; the overlay floats over it.
    m_other = std::make_unique<OtherApplication>();
    ASSERT_TRUE(waitUntil([&] { return server().isManaged(m_other->window()); }, 10s));
    AppDelegate &app = launch();
    OverlayWindow *panel = app.overlayWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestEnvironment::windowExposeTimeoutMs));
    {
        SCOPED_TRACE("Welcome at the first launch");
        QWidget *welcome = expectAboveOverlay(app, QStringLiteral("Welcome to Kelvrin"));
        ASSERT_NE(welcome, nullptr);
        closeWindow(welcome);
    }
    X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(m_other->window())});
    ASSERT_TRUE(waitUntil([&] { return X11Session::activeWindow() == m_other->window(); }, 10s));
    ASSERT_TRUE(waitUntil([&] { return isAbove(panel->winId(), m_other->window()); }, 10s))
        << "the overlay is not above other applications";

    {
        SCOPED_TRACE("Settings from the menu");
        ASSERT_TRUE(chooseFromMenu(app, QStringLiteral("Settings...")));
        QWidget *settings = expectAboveOverlay(app, QStringLiteral("Kelvrin Settings"));
        ASSERT_NE(settings, nullptr);

        SCOPED_TRACE("Meeting History from Settings");
        ASSERT_TRUE(X11Session::click(settings->findChild<QPushButton *>(QStringLiteral("manageHistoryButton"))));
        QWidget *history = expectAboveOverlay(app, QStringLiteral("Meeting History"));
        ASSERT_NE(history, nullptr);

        SCOPED_TRACE("the history's question before clearing it");
        auto *clearAll = history->findChild<QPushButton *>(QStringLiteral("clearAllButton"));
        ASSERT_TRUE(waitUntil([&] { return clearAll->isEnabled(); }));
        // Back in the history (the last click went to the overlay).
        ASSERT_TRUE(X11Session::activate(history));
        ASSERT_TRUE(X11Session::click(clearAll));
        QWidget *question = expectAboveOverlay(app, QStringLiteral("Delete all saved meeting history?"));
        ASSERT_NE(question, nullptr);
        closeWindow(question);
        closeWindow(history);

        SCOPED_TRACE("the action command and a second start show the overlay again");
        X11Session::activate(settings);
        app.runHotkeyAction(HotkeyAction::ToggleOverlay);
        ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
        app.runHotkeyAction(HotkeyAction::ToggleOverlay);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestEnvironment::windowExposeTimeoutMs));
        EXPECT_TRUE(waitUntil([&] { return isAbove(settings->winId(), panel->winId()); }, 10s))
            << "the overlay shown again covers Settings";
        app.showOverlayOnRequest();
        EXPECT_TRUE(waitUntil([&] { return isAbove(settings->winId(), panel->winId()); }, 10s))
            << "the overlay brought forward covers Settings";
        closeWindow(settings);
        // Until "Get Started", Welcome came back with the overlay.
        if (QWidget *welcome = X11Session::shownWindow(QStringLiteral("Welcome to Kelvrin")))
            closeWindow(welcome);
    }
    {
        SCOPED_TRACE("Software Update from the menu");
        ASSERT_TRUE(chooseFromMenu(app, QStringLiteral("Check for Updates...")));
        QWidget *update = expectAboveOverlay(app, QStringLiteral("Software Update"));
        ASSERT_NE(update, nullptr);
        closeWindow(update);
    }
    {
        SCOPED_TRACE("the Relaunch question from the menu");
        app.transcriptionManager().appendTranscript(QStringLiteral("hello"), QStringLiteral("Participant"));
        app.commands().setExec([](const QByteArray &, const QByteArrayList &) { return -1; });
        ASSERT_TRUE(chooseFromMenu(app, QStringLiteral("Relaunch Kelvrin")));
        QWidget *question = expectAboveOverlay(app, [&app] { return app.commands().relaunchAlert(); });
        ASSERT_NE(question, nullptr);
        closeWindow(question);
    }
    {
        SCOPED_TRACE("Meeting History from the overlay");
        ASSERT_TRUE(X11Session::click(panel->findChild<QWidget *>(QStringLiteral("meetingHistoryButton"))));
        QWidget *history = expectAboveOverlay(app, QStringLiteral("Meeting History"));
        ASSERT_NE(history, nullptr);
        closeWindow(history);
    }
    {
        SCOPED_TRACE("Import Job Description from the overlay");
        ASSERT_TRUE(X11Session::click(panel->findChild<QWidget *>(QStringLiteral("jdImportButton"))));
        QWidget *sheet = expectAboveOverlay(app, QStringLiteral("Import Job Description"));
        ASSERT_NE(sheet, nullptr);

        SCOPED_TRACE("JD History from Import Job Description");
        ASSERT_TRUE(X11Session::click(buttonTitled(sheet, QStringLiteral("History"))));
        QWidget *history = expectAboveOverlay(app, QStringLiteral("JD History"));
        ASSERT_NE(history, nullptr);
        closeWindow(history);
        closeWindow(sheet);
    }
    {
        // Until "Get Started", Welcome comes back with the overlay.
        SCOPED_TRACE("Welcome with the overlay the action command shows");
        app.runHotkeyAction(HotkeyAction::ToggleOverlay);
        ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
        app.runHotkeyAction(HotkeyAction::ToggleOverlay);
        QWidget *welcome = expectAboveOverlay(app, QStringLiteral("Welcome to Kelvrin"));
        ASSERT_NE(welcome, nullptr);
        closeWindow(welcome);
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, OwnWindowsAboveOverlay, ::testing::Values("openbox", "xfwm4", "metacity"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });
