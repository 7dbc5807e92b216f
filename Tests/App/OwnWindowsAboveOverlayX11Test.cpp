// The app's own windows on the window managers of Debian's desktops that
// keep "above" windows (openbox, xfwm4 with its compositor, metacity): each
// opens above the always-on-top overlay and takes the focus, whoever opens it
// (the menu, the overlay, another window, the update check, the action
// command), yet each is an ordinary window: another program the user
// activates goes above it, and only the overlay stays above other programs
// (where it stood among their always-on-top windows). A dialog that closes
// hands the focus back to the window it came from, and a window asked for
// while a chooser is open waits for it. What is on top is read from the X
// server's stacking order.
#include "AppModel.h"
#include "DatabaseManager.h"
#include "FakeUpdateFeedService.h"
#include "FeedUpdater.h"
#include "HotkeyNames.h"
#include "JDSession.h"
#include "QuestionPredictionView.h"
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
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QLineEdit>
#include <QRegion>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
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

xcb_atom_t atomNamed(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// Another application's window on a connection of its own: by default an
// ordinary one covering the screen, as a browser or a call window might;
// else a smaller one kept above others, as a call's floating self-view is.
class OtherApplication
{
public:
    explicit OtherApplication(std::optional<QRect> geometry = std::nullopt, bool alwaysOnTop = false)
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const QRect frame = geometry.value_or(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
        m_window = xcb_generate_id(m_connection);
        const uint32_t background = alwaysOnTop ? 0xc08f40 : 0x8fa8c0;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(frame.x()),
                          int16_t(frame.y()), uint16_t(frame.width()), uint16_t(frame.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
        const QByteArray title = alwaysOnTop ? "Call preview" : "Other application";
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(title.size()), title.constData());
        if (geometry) {
            // Where it asks to be, as a program that remembers its place does.
            constexpr uint32_t userPosition = 1, userSize = 2;
            uint32_t hints[18] = {userPosition | userSize, uint32_t(frame.x()), uint32_t(frame.y()),
                                  uint32_t(frame.width()), uint32_t(frame.height())};
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS,
                                XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        }
        if (alwaysOnTop) {
            const xcb_atom_t above = atomNamed(m_connection, "_NET_WM_STATE_ABOVE");
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atomNamed(m_connection, "_NET_WM_STATE"),
                                XCB_ATOM_ATOM, 32, 1, &above);
        }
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
                menuCommands.addKnowledgeDocument = [commands] { commands->addKnowledgeDocument(); };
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
        // Settled: the overlay has left the layer above for the window in use.
        EXPECT_TRUE(waitUntil([&] { return !isKeptAbove(panel) && isAbove(id, panel); }, 10s))
            << "opens under the overlay";
        EXPECT_TRUE(waitUntil([&] { return X11Session::activeWindow() == id; }, 10s)) << "does not take the focus";
        if (m_other) {
            EXPECT_TRUE(waitUntil([&] { return isAbove(app.overlayWindow()->winId(), m_other->window()); }))
                << "the overlay went under another application";
        }
        expectOrdinary(window);

        // A click on the overlay's background brings the overlay forward, as
        // a click brings any window; back in the window, the window comes
        // over it again. (While a modal question is open the overlay takes no click.)
        const std::optional<QPoint> background = uncoveredBackground(app.overlayWindow());
        if (!background || QApplication::activeModalWidget())
            return window; // the app's windows cover all of it
        // A window just opened may still be taking the focus it asked for
        // as the click lands: the user then clicks again.
        bool clicked = false;
        for (int attempt = 0; attempt < 3 && !clicked; ++attempt) {
            X11Session::click(*background);
            clicked = waitUntil([&] { return X11Session::activeWindow() == panel; }, 3s);
        }
        EXPECT_TRUE(clicked) << "the overlay took no click";
        EXPECT_TRUE(X11Session::activate(window));
        EXPECT_TRUE(waitUntil([&] { return isAbove(id, panel); }, 10s)) << "the overlay covers it once back in it";
        return window;
    }

    // An ordinary window: not kept above others, not on every workspace, not
    // owned by the overlay (an owned window lives in its owner's layer).
    static void expectOrdinary(QWidget *window)
    {
        const QString states = X11Session::xprop(window->winId(), QStringLiteral("_NET_WM_STATE"));
        EXPECT_FALSE(states.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << states.toStdString();
        EXPECT_FALSE(states.contains(QStringLiteral("_NET_WM_STATE_STICKY"))) << states.toStdString();
        const QString desktop = X11Session::xprop(window->winId(), QStringLiteral("_NET_WM_DESKTOP"));
        EXPECT_FALSE(desktop.contains(QStringLiteral("4294967295"))) << desktop.toStdString();
    }

    static bool isKeptAbove(unsigned long window)
    {
        return X11Session::xprop(window, QStringLiteral("_NET_WM_STATE")).contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
    }

    // An item of the menu as the tray shows it (built as it opens).
    static QAction *menuAction(AppDelegate &app, const QString &text)
    {
        QMenu *menu = app.tray()->menu();
        Q_EMIT menu->aboutToShow();
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    // A point of the screen that no window of the app covers.
    static std::optional<QPoint> outsideTheApp()
    {
        QRegion covered;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                covered += window->frameGeometry().adjusted(-24, -24, 24, 24);
        }
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        for (int y = screen.top() + 8; y < screen.bottom(); y += 16) {
            for (int x = screen.left() + 8; x < screen.right(); x += 16) {
                if (!covered.contains(QPoint(x, y)))
                    return QPoint(x, y);
            }
        }
        return std::nullopt;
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
        // The overlay the user asked for comes forward, over other programs;
        // a window of the app comes over it again once the user is in it.
        X11Session::activate(settings);
        app.runHotkeyAction(HotkeyAction::ToggleOverlay);
        ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
        app.runHotkeyAction(HotkeyAction::ToggleOverlay);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestEnvironment::windowExposeTimeoutMs));
        EXPECT_TRUE(waitUntil([&] { return isAbove(panel->winId(), m_other->window()); }, 10s))
            << "the overlay shown again is under another application";
        // Until "Get Started", Welcome comes back with the overlay and takes the focus.
        ASSERT_TRUE(waitUntil(
            [&] {
                const QWidget *welcome = X11Session::shownWindow(QStringLiteral("Welcome to Kelvrin"));
                return welcome && X11Session::activeWindow() == welcome->winId();
            },
            10s));
        ASSERT_TRUE(X11Session::activate(settings));
        EXPECT_TRUE(waitUntil([&] { return isAbove(settings->winId(), panel->winId()); }, 10s))
            << "Settings stays under the overlay shown again";
        app.showOverlayOnRequest();
        EXPECT_TRUE(waitUntil([&] { return isAbove(panel->winId(), m_other->window()); }, 10s))
            << "the overlay brought forward is under another application";
        ASSERT_TRUE(X11Session::activate(settings));
        EXPECT_TRUE(waitUntil([&] { return isAbove(settings->winId(), panel->winId()); }, 10s))
            << "Settings stays under the overlay brought forward";
        closeWindow(settings);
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

// The user works in the app's windows, then clicks another program's window
// and types there: that program comes above every window of the app but the
// overlay, and takes the keys.
TEST_P(OwnWindowsAboveOverlay, AnotherProgramTheUserClicksGoesAboveEveryWindowButTheOverlay)
{
    m_other = std::make_unique<OtherApplication>();
    ASSERT_TRUE(waitUntil([&] { return server().isManaged(m_other->window()); }, 10s));
    AppDelegate &app = launch();
    OverlayWindow *panel = app.overlayWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestEnvironment::windowExposeTimeoutMs));
    QWidget *welcome = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (welcome = X11Session::shownWindow(QStringLiteral("Welcome to Kelvrin"))); }));
    ASSERT_TRUE(waitUntil([&] { return isAbove(welcome->winId(), panel->winId()) && isAbove(panel->winId(), m_other->window()); },
                          10s));

    // Windows opened every way the app opens them: the menu, Settings, the
    // overlay, the update check, and a sheet of its own.
    QList<QPointer<QWidget>> windows{welcome};
    ASSERT_TRUE(chooseFromMenu(app, QStringLiteral("Settings...")));
    QWidget *settings = expectAboveOverlay(app, QStringLiteral("Kelvrin Settings"));
    ASSERT_NE(settings, nullptr);
    windows.append(settings);
    ASSERT_TRUE(X11Session::click(settings->findChild<QPushButton *>(QStringLiteral("manageHistoryButton"))));
    QWidget *history = expectAboveOverlay(app, QStringLiteral("Meeting History"));
    ASSERT_NE(history, nullptr);
    windows.append(history);
    menuAction(app, QStringLiteral("Check for Updates..."))->trigger();
    QWidget *update = expectAboveOverlay(app, QStringLiteral("Software Update"));
    ASSERT_NE(update, nullptr);
    windows.append(update);
    ASSERT_TRUE(X11Session::click(panel->findChild<QWidget *>(QStringLiteral("jdImportButton"))));
    QWidget *import = expectAboveOverlay(app, QStringLiteral("Import Job Description"));
    ASSERT_NE(import, nullptr);
    windows.append(import);
    // Owned here, as the sheet that opens it owns it: it goes with the test.
    auto preparationWindow = std::make_unique<QuestionPredictionView>(QList<InterviewQuestion>{}, std::nullopt,
                                                                      QList<ResumeMatch>{});
    QuestionPredictionView *preparation = preparationWindow.get();
    preparation->show();
    ASSERT_NE(expectAboveOverlay(app, QStringLiteral("Interview Preparation")), nullptr);
    windows.append(preparation);

    // The user clicks the other program where no window of the app is, and types.
    const std::optional<QPoint> elsewhere = outsideTheApp();
    ASSERT_TRUE(elsewhere);
    ASSERT_TRUE(X11Session::click(*elsewhere));
    ASSERT_TRUE(waitUntil([&] { return X11Session::activeWindow() == m_other->window(); }, 10s))
        << "the other program did not take the focus";
    for (const QPointer<QWidget> &window : std::as_const(windows)) {
        ASSERT_TRUE(window);
        SCOPED_TRACE(window->windowTitle().toStdString());
        EXPECT_TRUE(waitUntil([&] { return isAbove(m_other->window(), window->winId()); }, 10s))
            << "stays above the program the user is in";
        expectOrdinary(window);
    }
    EXPECT_TRUE(waitUntil([&] { return isAbove(panel->winId(), m_other->window()); }, 10s))
        << "the overlay is not above the other program";
    EXPECT_TRUE(waitUntil([&] { return isKeptAbove(panel->winId()); }, 10s)) << "the overlay is not kept above";
    X11Session::key(QStringLiteral("a"));
    EXPECT_EQ(X11Session::activeWindow(), m_other->window()) << "the keys went elsewhere";
    for (const QPointer<QWidget> &window : std::as_const(windows))
        EXPECT_FALSE(window && window->isActiveWindow()) << window->windowTitle().toStdString();

    // Back in a window of the app, it comes over the overlay again.
    ASSERT_TRUE(X11Session::activate(settings));
    EXPECT_TRUE(waitUntil([&] { return isAbove(settings->winId(), panel->winId()); }, 10s));
    EXPECT_TRUE(waitUntil([&] { return isAbove(settings->winId(), m_other->window()); }, 10s));
}

// A call's floating self-view, kept above other windows, overlaps the overlay.
// The overlay the user brought over it stays over it once a window of the
// app has opened and closed; the self-view the user brought over the overlay
// stays over it.
TEST_P(OwnWindowsAboveOverlay, TheOverlayKeepsItsPlaceAmongOtherProgramsAlwaysOnTopWindows)
{
    AppDelegate &app = launch();
    OverlayWindow *panel = app.overlayWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestEnvironment::windowExposeTimeoutMs));
    if (QWidget *welcome = X11Session::shownWindow(QStringLiteral("Welcome to Kelvrin")))
        closeWindow(welcome);
    // The overlay alone, back in the layer above.
    ASSERT_TRUE(waitUntil([&] { return isKeptAbove(panel->winId()); }, 10s));
    const QRect overlay = panel->frameGeometry();
    OtherApplication preview(QRect(overlay.right() - 120, overlay.top() + 40, 240, 160), true);
    ASSERT_TRUE(waitUntil([&] { return server().isManaged(preview.window()); }, 10s));
    ASSERT_TRUE(waitUntil([&] { return isAbove(preview.window(), panel->winId()); }, 10s));

    const auto openAndCloseSettings = [&](bool fromOverlay) {
        if (fromOverlay)
            ASSERT_TRUE(chooseFromMenu(app, QStringLiteral("Settings...")));
        else
            menuAction(app, QStringLiteral("Settings..."))->trigger();
        QWidget *settings = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (settings = X11Session::shownWindow(QStringLiteral("Kelvrin Settings"))); }));
        ASSERT_TRUE(waitUntil([&] { return X11Session::activeWindow() == settings->winId(); }, 10s));
        ASSERT_TRUE(waitUntil([&] { return isAbove(settings->winId(), panel->winId()); }, 10s));
        X11Session::key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitUntil([&] { return !settings->isVisible(); }));
    };

    {
        SCOPED_TRACE("the overlay brought over the preview");
        // A click raises it where the window manager raises a window on a
        // click (metacity does not raise the window that has the focus).
        const std::optional<QPoint> background = uncoveredBackground(panel);
        ASSERT_TRUE(background);
        ASSERT_TRUE(X11Session::click(*background));
        if (!waitUntil([&] { return isAbove(panel->winId(), preview.window()); }, 3s)) {
            ASSERT_TRUE(X11Session::activate(panel));
        }
        ASSERT_TRUE(waitUntil([&] { return isAbove(panel->winId(), preview.window()); }, 10s));
        openAndCloseSettings(true);
        EXPECT_TRUE(waitUntil([&] { return isKeptAbove(panel->winId()); }, 10s));
        EXPECT_TRUE(waitUntil([&] { return isAbove(panel->winId(), preview.window()); }, 10s))
            << "the overlay went under the preview";
    }
    {
        SCOPED_TRACE("the preview brought over the overlay");
        X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(preview.window())});
        ASSERT_TRUE(waitUntil([&] { return X11Session::activeWindow() == preview.window(); }, 10s));
        ASSERT_TRUE(waitUntil([&] { return isAbove(preview.window(), panel->winId()); }, 10s));
        openAndCloseSettings(false);
        EXPECT_TRUE(waitUntil([&] { return isKeptAbove(panel->winId()); }, 10s));
        EXPECT_TRUE(waitUntil([&] { return isAbove(preview.window(), panel->winId()); }, 10s))
            << "the overlay went over the preview";
    }
}

// Escape on a question, or a choice that closes a window, gives the keys
// back to the window it was opened from, whichever window manager runs and
// whatever other program's window is there to take them.
TEST_P(OwnWindowsAboveOverlay, AClosedDialogGivesTheFocusBackToTheWindowItCameFrom)
{
    m_other = std::make_unique<OtherApplication>();
    ASSERT_TRUE(waitUntil([&] { return server().isManaged(m_other->window()); }, 10s));
    AppDelegate &app = launch();
    OverlayWindow *panel = app.overlayWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestEnvironment::windowExposeTimeoutMs));
    if (QWidget *welcome = X11Session::shownWindow(QStringLiteral("Welcome to Kelvrin")))
        closeWindow(welcome);
    {
        SCOPED_TRACE("Meeting History, Clear All History, Escape");
        ASSERT_TRUE(chooseFromMenu(app, QStringLiteral("Settings...")));
        QWidget *settings = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (settings = X11Session::shownWindow(QStringLiteral("Kelvrin Settings"))); }));
        ASSERT_TRUE(waitUntil([&] { return X11Session::activeWindow() == settings->winId(); }, 10s));
        ASSERT_TRUE(X11Session::click(settings->findChild<QPushButton *>(QStringLiteral("manageHistoryButton"))));
        QWidget *history = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (history = X11Session::shownWindow(QStringLiteral("Meeting History"))); }));
        ASSERT_TRUE(waitUntil([&] { return X11Session::activeWindow() == history->winId(); }, 10s));
        auto *clearAll = history->findChild<QPushButton *>(QStringLiteral("clearAllButton"));
        ASSERT_TRUE(waitUntil([&] { return clearAll->isEnabled(); }));
        ASSERT_TRUE(X11Session::click(clearAll));
        QWidget *question = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return (question = X11Session::shownWindow(QStringLiteral("Delete all saved meeting history?")));
        }));
        ASSERT_TRUE(waitUntil([&] { return X11Session::activeWindow() == question->winId(); }, 10s));
        X11Session::key(QStringLiteral("Escape"));
        EXPECT_TRUE(waitUntil([&] { return !X11Session::shownWindow(QStringLiteral("Delete all saved meeting history?")); }));
        EXPECT_TRUE(waitUntil([&] { return X11Session::activeWindow() == history->winId(); }, 10s))
            << "the focus went to " << X11Session::activeWindow();
        EXPECT_TRUE(waitUntil([&] { return history->isActiveWindow(); }));

        SCOPED_TRACE("the Relaunch question from the tray over Settings, Escape");
        closeWindow(history);
        ASSERT_TRUE(X11Session::activate(settings));
        app.transcriptionManager().appendTranscript(QStringLiteral("hello"), QStringLiteral("Participant"));
        app.commands().setExec([](const QByteArray &, const QByteArrayList &) { return -1; });
        menuAction(app, QStringLiteral("Relaunch Kelvrin"))->trigger();
        QWidget *relaunch = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (relaunch = app.commands().relaunchAlert()) && relaunch->isVisible(); }));
        ASSERT_TRUE(waitUntil([&] { return X11Session::activeWindow() == relaunch->winId(); }, 10s));
        X11Session::key(QStringLiteral("Escape"));
        EXPECT_TRUE(waitUntil([&] { return X11Session::activeWindow() == settings->winId(); }, 10s))
            << "the focus went to " << X11Session::activeWindow();
        closeWindow(settings);
    }
    {
        SCOPED_TRACE("JD History, Load");
        JDSession saved;
        saved.id = QStringLiteral("jd1");
        saved.title = QStringLiteral("Platform Engineer");
        saved.rawJobDescription = QStringLiteral("We are hiring a platform engineer.");
        saved.createdAt = saved.updatedAt = QDateTime::currentDateTime();
        app.database().saveJDSession(saved);
        ASSERT_TRUE(X11Session::click(panel->findChild<QWidget *>(QStringLiteral("jdImportButton"))));
        QWidget *sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = X11Session::shownWindow(QStringLiteral("Import Job Description"))); }));
        ASSERT_TRUE(waitUntil([&] { return X11Session::activeWindow() == sheet->winId(); }, 10s));
        ASSERT_TRUE(X11Session::click(buttonTitled(sheet, QStringLiteral("History"))));
        QWidget *jdHistory = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (jdHistory = X11Session::shownWindow(QStringLiteral("JD History"))); }));
        ASSERT_TRUE(waitUntil([&] { return X11Session::activeWindow() == jdHistory->winId(); }, 10s));
        auto *list = jdHistory->findChild<QListWidget *>();
        ASSERT_TRUE(list && waitUntil([&] { return list->count() == 1; }));
        ASSERT_TRUE(X11Session::click(list->viewport()->mapToGlobal(list->visualItemRect(list->item(0)).center())));
        ASSERT_TRUE(waitUntil([&] { return list->currentRow() == 0; }));
        ASSERT_TRUE(X11Session::click(buttonTitled(jdHistory, QStringLiteral("Load"))));
        EXPECT_TRUE(waitUntil([&] { return !X11Session::shownWindow(QStringLiteral("JD History")); }));
        EXPECT_TRUE(waitUntil([&] { return X11Session::activeWindow() == sheet->winId(); }, 10s))
            << "the focus went to " << X11Session::activeWindow();
    }
}

// While the knowledge chooser is open, the update window asked for from the
// tray waits: the chooser keeps the keys (Escape closes it), and the update
// window comes up with the focus once it has closed.
TEST_P(OwnWindowsAboveOverlay, AChooserKeepsTheKeyboardWhenASecondWindowIsAskedFor)
{
    AppDelegate &app = launch();
    OverlayWindow *panel = app.overlayWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestEnvironment::windowExposeTimeoutMs));
    if (QWidget *welcome = X11Session::shownWindow(QStringLiteral("Welcome to Kelvrin")))
        closeWindow(welcome);
    menuAction(app, QStringLiteral("Add Knowledge Document…"))->trigger();
    QWidget *chooser = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chooser = app.commands().fileDialog()) && chooser->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return X11Session::activeWindow() == chooser->winId(); }, 10s));

    auto *updater = static_cast<FeedUpdater *>(&app.updater());
    menuAction(app, QStringLiteral("Check for Updates..."))->trigger();
    // The answer is in once the update window exists; it waits, unshown.
    ASSERT_TRUE(waitUntil([&] { return updater->window() != nullptr; }, 20s));
    EXPECT_FALSE(updater->window()->isVisible()) << "opened over the chooser";
    EXPECT_EQ(X11Session::activeWindow(), chooser->winId());

    X11Session::key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return !app.commands().fileDialog() || !app.commands().fileDialog()->isVisible(); }))
        << "the chooser took no key";
    ASSERT_TRUE(waitUntil([&] { return updater->window() && updater->window()->isVisible(); }, 10s));
    EXPECT_TRUE(waitUntil([&] { return X11Session::activeWindow() == updater->window()->winId(); }, 10s));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, OwnWindowsAboveOverlay, ::testing::Values("openbox", "xfwm4", "metacity"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });
