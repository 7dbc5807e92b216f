#include "DisplaySession.h"
#include "PortalScreenGrabber.h"
#include "PortalScreenshot.h"
#include "ScreenVisionManager.h"
#include "TestEnvironment.h"
#include "WindowCurtain.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <functional>

namespace {

// The desktop's colour in the wrapper's compositor (#204080).
const QColor kDesktop(0x20, 0x40, 0x80);
const QColor kOverlay(230, 20, 200);
const QColor kSettings(20, 210, 40);

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

int pixelsNear(const QImage &image, QColor color, int tolerance)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (near(image.pixelColor(x, y), color, tolerance))
                ++count;
        }
    }
    return count;
}

class SolidWindow : public QRasterWindow
{
public:
    SolidWindow(QColor color, QRect geometry)
        : m_color(color)
    {
        setFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), m_color); }

private:
    QColor m_color;
};

// Two windows of the app (an overlay and a settings window) on XWayland, on a
// headless sway whose screenshot portal is the one the desktop offers.
class WaylandScreenshot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DisplaySession::isWaylandSession()) << "runs in the headless Wayland session of its wrapper";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        overlay = std::make_unique<SolidWindow>(kOverlay, QRect(100, 100, 320, 200));
        settings = std::make_unique<SolidWindow>(kSettings, QRect(600, 150, 300, 300));
        overlay->show();
        settings->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.get()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings.get()));
    }

    void TearDown() override { QFile::remove(QStringLiteral("/tmp/out.png")); }

    // A picture straight from the portal, nothing hidden.
    QImage portalPicture()
    {
        PortalScreenshot shot(QDBusConnection::sessionBus());
        const PortalScreenshot::Outcome outcome = TestEnvironment::runTask(shot.take(std::chrono::seconds(30)), std::chrono::seconds(60));
        EXPECT_FALSE(outcome.error) << outcome.error.value_or(QString()).toStdString();
        return outcome.image.value_or(QImage());
    }

    std::unique_ptr<SolidWindow> overlay;
    std::unique_ptr<SolidWindow> settings;
};

TEST_F(WaylandScreenshot, TheDesktopsPortalSeesOurWindows)
{
    // What the fixture stands for: a picture that nobody cleans shows our windows.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        const QImage picture = portalPicture();
        return !picture.isNull() && pixelsNear(picture, kOverlay, 12) > 1000 && pixelsNear(picture, kSettings, 12) > 1000;
    }));
}

TEST_F(WaylandScreenshot, AScreenQuestionsPictureLeavesOurWindowsOutAndShowsThemAgain)
{
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return pixelsNear(portalPicture(), kOverlay, 12) > 1000; }));

    const QString base64 = TestEnvironment::runTask(ScreenVisionManager::captureMainDisplayBase64JPEG(1280, 0.6), std::chrono::seconds(60));
    const QImage picture = QImage::fromData(QByteArray::fromBase64(base64.toLatin1()), "JPEG");
    ASSERT_FALSE(picture.isNull());
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(picture.width(), std::min(1280, screen.width()));

    // The desktop shows where our windows were; nothing of them is in the picture.
    const double scale = double(picture.width()) / screen.width();
    EXPECT_TRUE(near(picture.pixelColor(int(260 * scale), int(200 * scale)), kDesktop, 24));
    EXPECT_TRUE(near(picture.pixelColor(int(750 * scale), int(300 * scale)), kDesktop, 24));
    EXPECT_EQ(pixelsNear(picture, kOverlay, 40), 0);
    EXPECT_EQ(pixelsNear(picture, kSettings, 40), 0);

    // Both windows are back, and the portal's file is gone.
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(settings->isVisible());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/out.png")));
}

TEST_F(WaylandScreenshot, APanicDuringThePictureKeepsTheWindowsHidden)
{
    bool panicked = false;
    PortalScreenGrabber grabber(QDBusConnection::sessionBus(), [&](const QWindow *) { return panicked; });
    // The panic comes while the desktop takes the picture.
    QObject::connect(overlay.get(), &QWindow::visibleChanged, [&](bool visible) {
        if (!visible)
            panicked = true;
    });
    const ScreenGrabber::Result result = TestEnvironment::runTask(grabber.grab(), std::chrono::seconds(60));
    EXPECT_TRUE(result.image.has_value()) << result.error.value_or(QString()).toStdString();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(settings->isVisible());
}

// The overlay's hot key (or the menu) hides the overlay while the picture is
// taken: the overlay is off the screen already, so the hide changes nothing
// then. It must hold after the picture; the other window comes back.
TEST_F(WaylandScreenshot, AHideOfTheOverlayDuringThePictureHolds)
{
    bool overlayWanted = true;
    PortalScreenGrabber grabber(QDBusConnection::sessionBus(),
                                [&](const QWindow *window) { return window == overlay.get() && !overlayWanted; });
    QObject::connect(overlay.get(), &QWindow::visibleChanged, [&](bool visible) {
        if (!visible && overlayWanted) {
            overlayWanted = false;
            overlay->hide();
        }
    });
    const ScreenGrabber::Result result = TestEnvironment::runTask(grabber.grab(), std::chrono::seconds(60));
    EXPECT_TRUE(result.image.has_value()) << result.error.value_or(QString()).toStdString();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(settings->isVisible());
}

// What the compositor says has the keyboard: the name of its focused window.
QString focusedWindowName()
{
    QProcess sway;
    sway.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree"), QStringLiteral("-r")});
    if (!sway.waitForFinished(10'000))
        return {};
    std::function<QString(const QJsonObject &)> find = [&](const QJsonObject &node) -> QString {
        if (node.value(QStringLiteral("focused")).toBool())
            return node.value(QStringLiteral("name")).toString();
        for (const char *children : {"nodes", "floating_nodes"}) {
            for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
                const QString found = find(child.toObject());
                if (!found.isEmpty())
                    return found;
            }
        }
        return {};
    };
    return find(QJsonDocument::fromJson(sway.readAllStandardOutput()).object());
}

// Another program's window (a connection of its own), which takes the
// keyboard as it comes up, as the window the user types in.
class OtherProgram
{
public:
    OtherProgram()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t background = 0x808080;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(name().size()), name().toLatin1().constData());
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~OtherProgram() { xcb_disconnect(m_connection); }
    static QString name() { return QStringLiteral("Other program"); }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_window = 0;
};

// The app's own windows as the app makes them (widgets with the alpha
// channel the curtain needs), with the curtain the app puts up for a picture.
class CurtainedScreenshot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DisplaySession::isWaylandSession()) << "runs in the headless Wayland session of its wrapper";
        PortalScreenGrabber::setCurtain({&WindowCurtain::draw, &WindowCurtain::lift});
        overlay = makeWindow(kOverlay, QStringLiteral("Overlay"));
        settings = makeWindow(kSettings, QStringLiteral("Settings"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.get()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings.get()));
        // The user is in another program.
        other = std::make_unique<OtherProgram>();
        ASSERT_TRUE(TestEnvironment::waitUntil([] { return focusedWindowName() == OtherProgram::name(); }));
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return pixelsNear(picture(), kOverlay, 12) > 1000; }));
    }

    void TearDown() override
    {
        PortalScreenGrabber::setCurtain({});
        QFile::remove(QStringLiteral("/tmp/out.png"));
    }

    static std::unique_ptr<QWidget> makeWindow(QColor color, const QString &title)
    {
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(title);
        WindowCurtain::prepare(window.get());
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, color);
        window->setPalette(palette);
        window->resize(300, 200);
        window->show();
        return window;
    }

    static QImage picture()
    {
        PortalScreenshot shot(QDBusConnection::sessionBus());
        const PortalScreenshot::Outcome outcome = TestEnvironment::runTask(shot.take(std::chrono::seconds(30)), std::chrono::seconds(60));
        return outcome.image.value_or(QImage());
    }

    std::unique_ptr<QWidget> overlay;
    std::unique_ptr<QWidget> settings;
    std::unique_ptr<OtherProgram> other;
};

// A screen question while the user types in another program: the app's
// windows leave the picture without leaving the screen, so the compositor
// never hands them the keyboard.
TEST_F(CurtainedScreenshot, APictureLeavesTheKeyboardWithTheProgramTheUserIsIn)
{
    PortalScreenGrabber grabber(QDBusConnection::sessionBus());
    const ScreenGrabber::Result result = TestEnvironment::runTask(grabber.grab(), std::chrono::seconds(60));
    ASSERT_TRUE(result.image.has_value()) << result.error.value_or(QString()).toStdString();
    EXPECT_EQ(pixelsNear(*result.image, kOverlay, 40), 0);
    EXPECT_EQ(pixelsNear(*result.image, kSettings, 40), 0);
    // Shown as before, the keyboard where it was.
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return pixelsNear(picture(), kOverlay, 12) > 1000; }));
    EXPECT_EQ(focusedWindowName().toStdString(), OtherProgram::name().toStdString());
}

// The overlay's hot key, twice a tenth of a second apart, while the picture
// is taken: the overlay hides and shows again before the desktop takes it,
// and stays out of it.
TEST_F(CurtainedScreenshot, AWindowShownWhileThePictureIsTakenStaysOutOfIt)
{
    PortalScreenGrabber grabber(QDBusConnection::sessionBus());
    QTimer::singleShot(100, overlay.get(), [&] { overlay->hide(); });
    QTimer::singleShot(200, overlay.get(), [&] { overlay->show(); });
    const ScreenGrabber::Result result = TestEnvironment::runTask(grabber.grab(), std::chrono::seconds(60));
    ASSERT_TRUE(result.image.has_value()) << result.error.value_or(QString()).toStdString();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(pixelsNear(*result.image, kOverlay, 40), 0) << "the overlay shown meanwhile is in the picture";
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return pixelsNear(picture(), kOverlay, 12) > 1000; }));
}

} // namespace
