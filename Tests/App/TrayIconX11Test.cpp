#include "AppModel.h"
#include "ColourContrast.h"
#include "ShellCommands.h"
#include "OverlayView.h"
#include "OverlayViewModel.h"
#include "OverlayWindow.h"
#include "ProcessTie.h"
#include "SecondaryWindow.h"
#include "ShellMenuBuilder.h"
#include "ShellX11Fixture.h"
#include "TestEnvironment.h"
#include "TrayController.h"
#include "X11Session.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>

#include <functional>


using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

// The window ids xwininfo reports for a window's root and parent.
struct Placement
{
    QString root;
    QString parent;
    bool viewable = false;
};

Placement placementOf(WId window)
{
    Placement placement;
    const QString tree = X11Session::run(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"),
                                                                       QString::number(window)})
                             .value_or(QString());
    const QString info = X11Session::run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)})
                             .value_or(QString());
    placement.root = QRegularExpression(QStringLiteral("Root window id: (0x[0-9a-f]+)")).match(tree).captured(1);
    placement.parent = QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-f]+)")).match(tree).captured(1);
    placement.viewable = info.contains(QStringLiteral("IsViewable"));
    return placement;
}

// The tray icon's own window (Qt's X11 tray icon is a small widget the tray embeds).
QWidget *trayIconWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0)
            return widget;
    }
    return nullptr;
}

QStringList titles(const QMenu &menu)
{
    QStringList result;
    for (QAction *action : menu.actions())
        result.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

// The app beside a stand-alone system tray (trayer) on the test's display.
class TrayIconX11 : public ShellX11Fixture
{
protected:
    void SetUp() override
    {
        ShellX11Fixture::SetUp();
        if (IsSkipped())
            return;
        for (const char *tool : {"trayer", "xwininfo"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "needs " << tool << " (scripts/setup.sh --tests installs it)";
        }
    }

    // Starts the desktop's tray (a panel would bring it at login).
    // `colour`: the panel's own colour (0xRRGGBB), else trayer's default.
    // `fullWidth`: a panel across the screen's whole width, the icon at its end.
    void startTray(const QString &colour = {}, bool fullWidth = false)
    {
        m_tray.setStandardOutputFile(QProcess::nullDevice());
        m_tray.setStandardErrorFile(QProcess::nullDevice());
        QStringList arguments{QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                              QStringLiteral("right"), QStringLiteral("--widthtype"),
                              fullWidth ? QStringLiteral("percent") : QStringLiteral("pixel"), QStringLiteral("--width"),
                              fullWidth ? QStringLiteral("100") : QStringLiteral("120"), QStringLiteral("--height"),
                              QStringLiteral("32")};
        if (!colour.isEmpty())
            arguments << QStringLiteral("--transparent") << QStringLiteral("true") << QStringLiteral("--alpha")
                      << QStringLiteral("0") << QStringLiteral("--tint") << colour;
        ProcessTie::toThisProcess(m_tray);
        m_tray.start(QStringLiteral("trayer"), arguments);
        ASSERT_TRUE(m_tray.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10s)) << "trayer owns no tray";
    }

    void stopTray()
    {
        if (m_tray.state() != QProcess::NotRunning) {
            m_tray.terminate();
            if (!m_tray.waitForFinished(3000))
                m_tray.kill();
        }
    }

    void TearDown() override
    {
        ShellFixture::TearDown();
        stopTray();
    }

    QProcess m_tray;
};

// The icon's window once the tray has embedded it and shows it: not a
// window of its own on the desktop but the tray's child. Qt may replace the
// icon's widget while the tray takes it, so it is looked up afresh each time.
WId embeddedIcon()
{
    WId icon = 0;
    const bool embedded = waitUntil(
        [&] {
            QWidget *widget = trayIconWindow();
            if (!widget)
                return false;
            icon = widget->winId();
            const Placement placement = placementOf(icon);
            return !placement.parent.isEmpty() && placement.parent != placement.root && placement.viewable;
        },
        10s);
    return embedded ? icon : 0;
}

bool click(WId window, const char *button)
{
    return X11Session::run(QStringLiteral("xdotool"),
                           {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                            QStringLiteral("6"), QStringLiteral("6"), QStringLiteral("click"), QString::fromLatin1(button)})
        .has_value();
}

TEST_F(TrayIconX11, TheIconSitsInTheTrayAndItsMenuCarriesEveryCommand)
{
    ASSERT_NO_FATAL_FAILURE(startTray());
    AppDelegate &app = makeApp([](AppDelegate::Options &options) {
        options.menuBuilder = [](AppDelegate &delegate) -> std::unique_ptr<MenuBuilder> {
            ShellMenuBuilder::Commands commands;
            commands.openSettings = [&delegate] { delegate.commands().openSettings(); };
            commands.quit = [] {};
            return std::make_unique<ShellMenuBuilder>(delegate.model(), delegate.session(), delegate.audioManager(),
                                                      delegate.transcriptionManager(), delegate.updater(), commands);
        };
    });
    app.launch();
    ASSERT_TRUE(app.tray());
    ASSERT_TRUE(app.tray()->hasTrayIcon());

    const WId icon = embeddedIcon();
    ASSERT_NE(icon, 0u) << "the icon never sat in the tray";

    // A right click on the icon opens the app's menu with every command.
    ASSERT_TRUE(click(icon, "3"));
    QMenu *menu = app.tray()->menu();
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }, 10s));
    EXPECT_EQ(titles(*menu), (QStringList{"Toggle Overlay", "Panic Hide", "Click-Through Overlay", "-", "Preset",
                                          "Detail", "Auto-Detect Depth", "Continuous Screen Insights", "-",
                                          "Start Listening", "Start Transcribing", "-", "Check for Updates...",
                                          "Settings...", "Add Knowledge Document…", "Relaunch Kelvrin",
                                          "Quit"}));
    if (qEnvironmentVariableIsSet("KELVRIN_TEST_SCREENSHOT_DIR"))
        X11Session::run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                   qEnvironmentVariable("KELVRIN_TEST_SCREENSHOT_DIR")
                                                       + QStringLiteral("/tray-menu.png")});

    // Choosing an entry in the open menu runs it.
    menu->setActiveAction(menu->actions().at(1)); // Panic Hide
    ASSERT_TRUE(X11Session::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([&] { return app.model().isPanicked() && !menu->isVisible(); }, 10s));
}

// The usual order at login: the app starts before the desktop's panel and
// its tray. The icon comes with the tray, and a left click opens the menu too.
TEST_F(TrayIconX11, ATrayThatStartsAfterTheAppGetsTheIconAndALeftClickOpensTheMenu)
{
    AppDelegate &app = makeApp();
    app.launch();
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    ASSERT_NO_FATAL_FAILURE(startTray());

    const WId icon = embeddedIcon();
    ASSERT_NE(icon, 0u) << "no icon once the tray came";
    ASSERT_TRUE(click(icon, "1"));
    QMenu *menu = app.tray()->menu();
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }, 10s));
    EXPECT_FALSE(menu->actions().isEmpty());
    menu->hide();
}

// The icon as the tray shows it on screen, and the panel's colour beside it.
struct OnScreen
{
    QImage icon;
    QRgb panel = 0;
};

OnScreen iconOnScreen(WId icon)
{
    const QString info = X11Session::run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(icon)})
                             .value_or(QString());
    const auto number = [&info](const char *field) {
        return QRegularExpression(QString::fromLatin1(field) + QStringLiteral(":\\s+(-?\\d+)")).match(info).captured(1).toInt();
    };
    const QRect area(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
    OnScreen shot;
    QScreen *screen = QGuiApplication::primaryScreen();
    shot.icon = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    // The tray's own pixels just left of the icon.
    shot.panel = screen->grabWindow(0, area.x() - 2, area.y() + area.height() / 2, 1, 1).toImage().pixel(0, 0);
    return shot;
}

// The icon reads on a light panel as on a dark one: a good part of it stands
// out from the panel's colour (3:1, as any graphic that must be seen).
TEST_F(TrayIconX11, TheIconReadsOnALightAndADarkPanel)
{
    AppDelegate &app = makeApp();
    app.launch();
    for (const char *colour : {"0xFFFFFF", "0xF0F0F0", "0x202020", "0x000000"}) {
        SCOPED_TRACE(colour);
        ASSERT_NO_FATAL_FAILURE(startTray(QString::fromLatin1(colour)));
        const WId icon = embeddedIcon();
        ASSERT_NE(icon, 0u) << "the icon never sat in the tray";
        OnScreen shot;
        int standing = 0;
        const bool painted = waitUntil([&] {
            shot = iconOnScreen(icon);
            standing = 0;
            for (int y = 0; y < shot.icon.height(); ++y) {
                for (int x = 0; x < shot.icon.width(); ++x)
                    standing += ColourContrast::ratio(shot.icon.pixel(x, y), shot.panel) >= 3.0;
            }
            return !shot.icon.isNull() && standing > 0;
        });
        EXPECT_TRUE(painted) << "nothing of the icon stands out from panel colour " << std::hex << shot.panel;
        EXPECT_GE(standing * 4, shot.icon.width() * shot.icon.height())
            << standing << " of " << shot.icon.width() * shot.icon.height() << " pixels stand out";
        stopTray();
        ASSERT_TRUE(waitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 10s));
    }
}

// With the icon in the tray, every window of the app opens at its preferred
// size on a screen with room for it: the icon, a top-level widget that the
// tray embeds, is no window whose frame tells what frame a new window gets.
TEST_F(TrayIconX11, WindowsOpenAtTheirPreferredSizeBesideTheIcon)
{
    ASSERT_NO_FATAL_FAILURE(startTray({}, true));
    AppDelegate &app = makeApp();
    app.launch();
    ASSERT_NE(embeddedIcon(), 0u) << "the icon never sat in the tray";
    app.model().setOverlayMode(OverlayMode::expanded);
    app.model().setIsOverlayVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.overlayWindow(), TestEnvironment::windowExposeTimeoutMs));
    auto *overlay = qobject_cast<OverlayView *>(app.overlayWindow()->contentWidget());
    const struct
    {
        const char *name;
        QString title;
        std::function<void()> open;
    } windows[] = {
        {"settings", QStringLiteral("Kelvrin Settings"), [&app] { app.commands().openSettings(); }},
        {"meeting history", QStringLiteral("Meeting History"), [overlay] { overlay->viewModel().setShowMeetingHistory(true); }},
        {"job description", QStringLiteral("Import Job Description"), [overlay] { overlay->viewModel().setShowJDImport(true); }},
        {"welcome", QStringLiteral("Welcome to Kelvrin"), [overlay] { overlay->viewModel().setShowOnboarding(true); }},
        {"welcome again", QStringLiteral("Welcome to Kelvrin"), [overlay] { overlay->viewModel().setShowOnboarding(true); }},
    };
    for (const auto &window : windows) {
        SCOPED_TRACE(window.name);
        window.open();
        SecondaryWindow *shown = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget->isVisible() && widget->windowTitle() == window.title)
                    shown = qobject_cast<SecondaryWindow *>(widget);
            }
            return shown != nullptr;
        }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown, TestEnvironment::windowExposeTimeoutMs));
        EXPECT_EQ(shown->size(), shown->preferredSize())
            << "opens at " << shown->width() << "x" << shown->height() << ", prefers "
            << shown->preferredSize().width() << "x" << shown->preferredSize().height();
        // Gone, not only hidden, where it goes on closing: the next one is a window of its own.
        const QPointer<QWidget> closing(shown);
        const bool deletes = shown->testAttribute(Qt::WA_DeleteOnClose);
        shown->close();
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return deletes ? closing.isNull() : !closing->isVisible();
        }));
    }
}

// On a panel at twice the scale the 22-point icon is drawn from a picture
// of 44 pixels made for that size, not a 22-pixel one enlarged (blurred).
TEST(TrayIcon, IsSharpAtTwiceTheScale)
{
    const QIcon icon = TrayController::icon();
    const QPixmap normal = icon.pixmap(QSize(22, 22), 1.0);
    const QPixmap doubled = icon.pixmap(QSize(22, 22), 2.0);
    ASSERT_EQ(normal.size(), QSize(22, 22));
    ASSERT_EQ(doubled.size(), QSize(44, 44)) << "the panel would enlarge a " << doubled.width() << "-pixel picture";
    const QImage enlarged = normal.toImage().scaled(44, 44, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage drawn = doubled.toImage().convertToFormat(enlarged.format());
    // A bar's edge: fully white inside in the drawn picture, soft in the enlarged one.
    int crisp = 0;
    int soft = 0;
    for (int y = 0; y < 44; ++y) {
        for (int x = 0; x < 44; ++x) {
            crisp += qRed(drawn.pixel(x, y)) == 255 && qBlue(drawn.pixel(x, y)) == 255 ? 1 : 0;
            soft += qRed(enlarged.pixel(x, y)) == 255 && qBlue(enlarged.pixel(x, y)) == 255 ? 1 : 0;
        }
    }
    EXPECT_GT(crisp, soft);
}

} // namespace
