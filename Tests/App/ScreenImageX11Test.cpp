// What a picture of the whole screen shows of the app: its menus, drop-down
// lists, message boxes and windows, and the overlay's rounded corners, as
// they are on screen. The picture is taken with xwd, as the run command tells
// the user to, and compared with what the X server's screen holds.
#include "AppModel.h"
#include "DatabaseManager.h"
#include "OverlayView.h"
#include "OverlayViewModel.h"
#include "OverlayWindow.h"
#include "ShellCommands.h"
#include "ShellMenuBuilder.h"
#include "ShellX11Fixture.h"
#include "TestEnvironment.h"
#include "TranscriptionManager.h"
#include "TrayController.h"
#include "UserDefaults.h"
#include "X11Session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <functional>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

const QColor kBackdrop(0x8f, 0xa8, 0xc0);

// The picture of the root window that xwd takes, as the run command prints it.
QImage xwdPicture()
{
    const auto png = X11Session::run(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                            QStringLiteral("xwd -root -silent | convert xwd:- png:- | base64 -w0")});
    return png ? QImage::fromData(QByteArray::fromBase64(png->toLatin1()), "PNG") : QImage();
}

// The screen as the X server holds it (what a VNC server sends).
QImage serverPicture()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The share of the pixels of `rect` where the two pictures differ.
double differingShare(const QImage &a, const QImage &b, const QRect &rect)
{
    const QRect area = rect.intersected(a.rect()).intersected(b.rect());
    if (area.isEmpty())
        return 1.0;
    qint64 differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            differing += (a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff) ? 1 : 0;
    }
    return double(differing) / double(area.width() * area.height());
}

double blackShare(const QImage &image, const QRect &rect)
{
    const QRect area = rect.intersected(image.rect());
    qint64 black = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            black += (image.pixel(x, y) & 0xffffff) == 0 ? 1 : 0;
    }
    return area.isEmpty() ? 0.0 : double(black) / double(area.width() * area.height());
}

bool hover(const QPoint &global)
{
    return X11Session::run(QStringLiteral("xdotool"),
                           {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())})
        .has_value();
}

QWidget *shownPopup()
{
    QWidget *popup = QApplication::activePopupWidget();
    return popup && popup->isVisible() ? popup : nullptr;
}

// The desktop behind the app: another application's window of one colour.
class Backdrop
{
public:
    Backdrop()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t background = kBackdrop.rgb() & 0xffffff;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL, &background);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~Backdrop()
    {
        xcb_destroy_window(m_connection, m_window);
        xcb_disconnect(m_connection);
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_window = 0;
};

class ScreenImageX11 : public ShellX11Fixture
{
protected:
    void SetUp() override
    {
        ShellX11Fixture::SetUp();
        if (IsSkipped())
            return;
        for (const char *tool : {"xwd", "convert"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "needs " << tool << " (scripts/setup.sh --tests installs it)";
        }
    }

    AppDelegate &launch()
    {
        // Past the welcome window, which would stand over the overlay.
        UserDefaults::standard().setValue(QStringLiteral("didCompleteOnboarding"), true);
        AppDelegate &app = makeApp([](AppDelegate::Options &options) {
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
        app.database().saveMeetingRecord({QStringLiteral("m1"), QStringLiteral("Call — Jan 15, 2026"),
                                          QStringLiteral("Minutes"), QStringLiteral("[1] [Me] Hello"),
                                          QDateTime::currentDateTime()});
        app.launch();
        app.model().setOverlayMode(OverlayMode::expanded);
        app.model().setIsOverlayVisible(true);
        return app;
    }

    // The picture xwd takes shows `window` as the screen does, not black.
    void expectPictured(QWidget *window, const char *what)
    {
        ASSERT_NE(window, nullptr) << what << " did not open";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, TestEnvironment::windowExposeTimeoutMs)) << what;
        const QRect rect = window->frameGeometry();
        // The server's screen first, until the window shows there and has
        // settled (painted, framed, focused): then xwd reads the same screen.
        QImage server;
        QImage previous;
        ASSERT_TRUE(waitUntil([&] {
            server = serverPicture();
            const bool settled = !previous.isNull() && server.copy(rect) == previous.copy(rect);
            previous = server;
            return settled && blackShare(server, rect) < 0.5;
        })) << what << " never showed on screen";
        const QImage picture = xwdPicture();
        ASSERT_FALSE(picture.isNull()) << "xwd took no picture";
        const double differing = std::min(differingShare(picture, server, rect), differingShare(picture, serverPicture(), rect));
        if (differing > 0.02 && qEnvironmentVariableIsSet("KELVRIN_TEST_SCREENSHOT_DIR")) {
            const QString folder = qEnvironmentVariable("KELVRIN_TEST_SCREENSHOT_DIR");
            picture.save(folder + QStringLiteral("/xwd-") + QString::fromLatin1(what) + QStringLiteral(".png"));
            server.save(folder + QStringLiteral("/server-") + QString::fromLatin1(what) + QStringLiteral(".png"));
        }
        EXPECT_LT(differing, 0.02) << what << ": " << int(differing * 100) << "% of it differs from the screen, "
                                   << int(blackShare(picture, rect) * 100) << "% black in the picture";
    }

    std::unique_ptr<Backdrop> m_backdrop;
};

} // namespace

// Every kind of pop-up over the app's windows: the menu's submenus, the
// overlay's preset menu, a drop-down list, message boxes, a window opened
// from another.
TEST_F(ScreenImageX11, EveryPopUpShowsInAPictureOfTheScreen)
{
    m_backdrop = std::make_unique<Backdrop>();
    AppDelegate &app = launch();
    OverlayWindow *panel = app.overlayWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestEnvironment::windowExposeTimeoutMs));

    // The app's menu (the tray's, opened here by the overlay's right-click) and its submenus.
    QMenu *menu = app.tray()->menu();
    for (const QString &submenu : {QStringLiteral("Preset"), QStringLiteral("Detail")}) {
        SCOPED_TRACE(submenu.toStdString());
        ASSERT_TRUE(X11Session::click(panel->mapToGlobal(QPoint(panel->width() / 2, panel->height() / 2 - 40)), 3));
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        QAction *entry = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text() == submenu)
                entry = action;
        }
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(hover(menu->mapToGlobal(menu->actionGeometry(entry).center())));
        ASSERT_TRUE(waitUntil([&] { return entry->menu()->isVisible(); }));
        expectPictured(entry->menu(), submenu == QStringLiteral("Preset") ? "preset submenu" : "detail submenu");
        X11Session::key(QStringLiteral("Escape"));
        X11Session::key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
    }

    // The overlay's preset menu, wholly over the overlay. Popped up as its
    // button pops it up, without the button's own event loop, which would
    // hold the test until the menu closes.
    auto *presetButton = panel->findChild<QPushButton *>(QStringLiteral("presetDepthButton"));
    ASSERT_TRUE(presetButton && presetButton->menu());
    presetButton->menu()->popup(presetButton->mapToGlobal(QPoint(0, presetButton->height())));
    ASSERT_TRUE(waitUntil([&] { return shownPopup() != nullptr; }));
    expectPictured(shownPopup(), "overlay preset menu");
    X11Session::key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return shownPopup() == nullptr; }));

    // Settings' microphone drop-down, over Settings.
    app.commands().openSettings();
    QWidget *settings = app.commands().settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings, TestEnvironment::windowExposeTimeoutMs));
    ASSERT_TRUE(X11Session::activate(settings));
    auto *microphones = settings->findChild<QComboBox *>();
    ASSERT_NE(microphones, nullptr);
    ASSERT_TRUE(X11Session::click(microphones));
    ASSERT_TRUE(waitUntil([&] { return shownPopup() != nullptr; }));
    expectPictured(shownPopup(), "microphone list");
    X11Session::key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return shownPopup() == nullptr; }));

    // The history's question before it clears everything, over the history.
    ASSERT_TRUE(X11Session::click(settings->findChild<QPushButton *>(QStringLiteral("manageHistoryButton"))));
    QWidget *history = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (history = X11Session::shownWindow(QStringLiteral("Meeting History"))) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history, TestEnvironment::windowExposeTimeoutMs));
    auto *clearAll = history->findChild<QPushButton *>(QStringLiteral("clearAllButton"));
    ASSERT_TRUE(waitUntil([&] { return clearAll->isEnabled(); }));
    ASSERT_TRUE(X11Session::click(clearAll));
    QWidget *question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = X11Session::shownWindow(QStringLiteral("Delete all saved meeting history?"))); }));
    expectPictured(question, "delete all question");
    question->close();
    history->close();
    settings->close();

    // The Relaunch question, over the overlay.
    app.transcriptionManager().appendTranscript(QStringLiteral("hello"), QStringLiteral("Participant"));
    app.commands().setExec([](const QByteArray &, const QByteArrayList &) { return -1; });
    app.commands().confirmAndRelaunch();
    expectPictured(app.commands().relaunchAlert(), "relaunch question");
    app.commands().relaunchAlert()->close();

    // JD History, opened from Import Job Description.
    auto *overlay = qobject_cast<OverlayView *>(panel->contentWidget());
    overlay->viewModel().setShowJDImport(true);
    QWidget *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = X11Session::shownWindow(QStringLiteral("Import Job Description"))) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, TestEnvironment::windowExposeTimeoutMs));
    QPushButton *historyButton = nullptr;
    for (QPushButton *button : sheet->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("History"))
            historyButton = button;
    }
    ASSERT_TRUE(X11Session::click(historyButton));
    QWidget *jdHistory = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (jdHistory = X11Session::shownWindow(QStringLiteral("JD History"))) != nullptr; }));
    expectPictured(jdHistory, "jd history");
}

// The overlay's corners outside its rounded outline show what lies behind,
// in the pill and in the expanded panel.
TEST_F(ScreenImageX11, TheOverlaysCornersShowWhatIsBehindIt)
{
    m_backdrop = std::make_unique<Backdrop>();
    AppDelegate &app = launch();
    OverlayWindow *panel = app.overlayWindow();
    for (OverlayMode mode : {OverlayMode::expanded, OverlayMode::pill}) {
        SCOPED_TRACE(mode == OverlayMode::pill ? "pill" : "expanded");
        app.model().setOverlayMode(mode);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestEnvironment::windowExposeTimeoutMs));
        const QRect frame = panel->frameGeometry();
        ASSERT_TRUE(waitUntil([&] {
            const QImage server = serverPicture();
            return server.pixelColor(frame.topLeft() + QPoint(1, 1)) == kBackdrop
                && server.pixelColor(frame.bottomRight() - QPoint(1, 1)) == kBackdrop;
        })) << "the shape cuts no corners on screen";
        const QImage picture = xwdPicture();
        ASSERT_FALSE(picture.isNull());
        for (const QPoint &corner : {frame.topLeft() + QPoint(1, 1), frame.topRight() + QPoint(-1, 1),
                                     frame.bottomLeft() + QPoint(1, -1), frame.bottomRight() - QPoint(1, 1)}) {
            EXPECT_EQ(picture.pixelColor(corner).name().toStdString(), kBackdrop.name().toStdString())
                << "corner " << corner.x() << "," << corner.y();
        }
    }
}
