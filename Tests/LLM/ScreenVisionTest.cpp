#include "PortalScreenGrabber.h"
#include "ScreenGrabber.h"
#include "ScreenVisionManager.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QImageReader>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

#include <xcb/xcb.h>

namespace {

QImage decode(const QString &base64)
{
    const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    return QImage::fromData(bytes, "JPEG");
}

bool near(QColor actual, QColor expected, int tolerance = 24)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

class SolidWindow : public QRasterWindow
{
public:
    SolidWindow(QColor color, QRect geometry)
        : m_color(color)
    {
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), m_color); }

private:
    QColor m_color;
};

class ScriptedGrabber : public ScreenGrabber
{
public:
    explicit ScriptedGrabber(Result result)
        : m_result(std::move(result))
    {
    }
    Result grabMainDisplay() override { return m_result; }

private:
    Result m_result;
};

QString captureError(ScreenGrabber::Result result)
{
    ScreenVisionManager::setGrabber(std::make_shared<ScriptedGrabber>(std::move(result)));
    QString description;
    try {
        TestEnvironment::runTask(ScreenVisionManager::captureMainDisplayBase64JPEG(1280, 0.6));
    } catch (const ScreenVisionManager::VisionError &error) {
        description = error.description();
    }
    ScreenVisionManager::setGrabber(nullptr);
    return description;
}

TEST(ScreenVision, ScalesTheLongerSideDownToTheLimitAndNeverUp)
{
    QImage wide(2560, 1440, QImage::Format_RGB32);
    wide.fill(QColor(40, 120, 200));
    const QImage scaled = decode(ScreenVisionManager::encodeDownscaledJPEG(wide, 1280, 0.6));
    EXPECT_EQ(scaled.size(), QSize(1280, 720));
    EXPECT_TRUE(near(scaled.pixelColor(640, 360), QColor(40, 120, 200)));

    QImage small(1024, 768, QImage::Format_RGB32);
    small.fill(Qt::white);
    EXPECT_EQ(decode(ScreenVisionManager::encodeDownscaledJPEG(small, 1280, 0.6)).size(), QSize(1024, 768));

    QImage tall(999, 1999, QImage::Format_RGB32);
    tall.fill(Qt::white);
    EXPECT_EQ(decode(ScreenVisionManager::encodeDownscaledJPEG(tall, 1280, 0.6)).size(), QSize(640, 1280));
}

TEST(ScreenVision, EncodesStandardBase64JpegAtTheGivenQuality)
{
    QImage noisy(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 37) % 256, (y * 91) % 256, ((x ^ y) * 13) % 256));
    const QString low = ScreenVisionManager::encodeDownscaledJPEG(noisy, 1280, 0.6);
    const QString high = ScreenVisionManager::encodeDownscaledJPEG(noisy, 1280, 1.0);
    EXPECT_FALSE(low.contains(QLatin1Char('\n')));
    EXPECT_TRUE(QByteArray::fromBase64(low.toLatin1()).startsWith("\xff\xd8"));
    EXPECT_LT(low.size(), high.size());
    EXPECT_THROW(ScreenVisionManager::encodeDownscaledJPEG(QImage(), 1280, 0.6), ScreenVisionManager::VisionError);
}

TEST(ScreenVision, AGrabWithoutAUsablePictureFails)
{
    ScreenGrabber::Result none;
    EXPECT_TRUE(captureError(none).startsWith(QStringLiteral("Screen capture failed: ")));

    ScreenGrabber::Result black;
    black.image = QImage(64, 64, QImage::Format_RGB32);
    black.image->fill(Qt::black);
    black.screenGeometry = QRect(0, 0, 64, 64);
    EXPECT_TRUE(captureError(black).startsWith(QStringLiteral("Screen capture failed: ")));

    ScreenGrabber::Result wayland;
    wayland.error = QStringLiteral("Screen capture is not available on a Wayland session");
    EXPECT_EQ(captureError(wayland),
              QStringLiteral("Screen capture failed: Screen capture is not available on a Wayland session"));

    ScreenGrabber::Result headless;
    headless.noDisplay = true;
    EXPECT_EQ(captureError(headless), QStringLiteral("No display available to capture"));
}

TEST(ScreenVision, APictureBlackAroundOurOwnWindowsFails)
{
    // What a compositor gives a program that may only see its own windows:
    // black, with our overlay drawn on it.
    ScreenGrabber::Result ownOnly;
    ownOnly.image = QImage(200, 100, QImage::Format_RGB32);
    ownOnly.image->fill(Qt::black);
    QPainter(&*ownOnly.image).fillRect(QRect(20, 20, 40, 30), Qt::white);
    ownOnly.screenGeometry = QRect(0, 0, 200, 100);
    ScreenVisionManager::setOwnWindowsProvider([] { return QList<QRect>{QRect(20, 20, 40, 30)}; });
    EXPECT_EQ(captureError(ownOnly), QStringLiteral("Screen capture failed: The display returned no picture (screen "
                                                    "grabs need an X11 session)"));

    // One lit pixel outside our windows is a real picture.
    ownOnly.image->setPixelColor(150, 80, QColor(30, 30, 30));
    EXPECT_EQ(captureError(ownOnly), QString());
    ScreenVisionManager::setOwnWindowsProvider(nullptr);
}

TEST(ScreenVision, AWaylandSessionOnTheCompatibilityLayerNeverReadsTheXServer)
{
    // Qt runs on X11 (or offscreen) here; the session variables say Wayland.
    // The X server there shows only X clients' windows: the picture comes from
    // the desktop's portal instead (tested on a real Wayland desktop), never
    // from an immediate grab.
    struct Variable
    {
        const char *name;
        QByteArray value;
    };
    const Variable sessions[] = {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}};
    for (const Variable &session : sessions) {
        const bool had = qEnvironmentVariableIsSet(session.name);
        const QByteArray old = qgetenv(session.name);
        qputenv(session.name, session.value);
        const ScreenGrabber::Result grab = ScreenGrabber::system()->grabMainDisplay();
        if (had)
            qputenv(session.name, old);
        else
            qunsetenv(session.name);
        EXPECT_FALSE(grab.image) << session.name;
        EXPECT_EQ(grab.error, PortalScreenGrabber::notImmediateText()) << session.name;
    }
}

TEST(ScreenVision, MasksWindowsInScreenCoordinatesOnAScaledPicture)
{
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // A screen of 100 x 50 points at (1000, 0) grabbed at twice the pixels.
    const QImage masked = ScreenVisionManager::maskWindows(picture, QRect(1000, 0, 100, 50),
                                                           {QRect(1010, 10, 20, 10), QRect(0, 0, 900, 900)});
    EXPECT_EQ(masked.pixelColor(30, 30), ScreenVisionManager::neutralColor());
    EXPECT_EQ(masked.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(masked.pixelColor(150, 80), QColor(Qt::white));
}

class ScreenGrabOnDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (run under Xvfb)";
        // The desktop behind the windows is not black: a picture that is black
        // apart from our own windows counts as no picture at all.
        paintRootWindow(backdrop);
        screen = QGuiApplication::primaryScreen()->geometry();
        ours = std::make_unique<SolidWindow>(QColor(220, 20, 20), QRect(screen.x() + 100, screen.y() + 100, 300, 200));
        others = std::make_unique<SolidWindow>(QColor(20, 200, 20), QRect(screen.x() + 600, screen.y() + 100, 200, 200));
        ours->show();
        others->show();
        // Wait until the X server shows both windows.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            const auto grab = ScreenGrabber::system()->grabMainDisplay();
            return grab.image && near(grab.image->pixelColor(250, 200), QColor(220, 20, 20), 8)
                && near(grab.image->pixelColor(700, 200), QColor(20, 200, 20), 8);
        }));
    }
    void TearDown() override { ScreenVisionManager::setOwnWindowsProvider(nullptr); }

    static void paintRootWindow(QColor color)
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        ASSERT_TRUE(x11);
        xcb_connection_t *connection = x11->connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const uint32_t pixel = color.rgb() & 0xffffff;
        xcb_change_window_attributes(connection, root, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(connection, 0, root, 0, 0, 0, 0);
        xcb_flush(connection);
    }

    QImage capture()
    {
        return decode(TestEnvironment::runTask(ScreenVisionManager::captureMainDisplayBase64JPEG(1280, 0.6)));
    }
    QPoint scaled(QPoint point) const
    {
        const double scale = std::min(1.0, 1280.0 / std::max(screen.width(), screen.height()));
        return QPoint(int(point.x() * scale), int(point.y() * scale));
    }

    const QColor backdrop = QColor(40, 60, 80);
    QRect screen;
    std::unique_ptr<SolidWindow> ours;
    std::unique_ptr<SolidWindow> others;
};

TEST_F(ScreenGrabOnDisplay, OurWindowIsLeftOutAndOthersStay)
{
    ScreenVisionManager::setOwnWindowsProvider([this] { return QList<QRect>{ours->frameGeometry()}; });
    const QImage image = capture();
    const double scale = std::min(1.0, 1280.0 / std::max(screen.width(), screen.height()));
    EXPECT_EQ(image.width(), int(std::lround(screen.width() * scale)));
    EXPECT_EQ(image.height(), int(std::lround(screen.height() * scale)));
    EXPECT_LE(std::max(image.width(), image.height()), 1280);
    EXPECT_TRUE(near(image.pixelColor(scaled({250, 200})), ScreenVisionManager::neutralColor()));
    EXPECT_TRUE(near(image.pixelColor(scaled({700, 200})), QColor(20, 200, 20)));
}

TEST_F(ScreenGrabOnDisplay, EveryVisibleWindowOfTheProcessCountsAsOursByDefault)
{
    const QImage image = capture();
    EXPECT_TRUE(near(image.pixelColor(scaled({250, 200})), ScreenVisionManager::neutralColor()));
    EXPECT_TRUE(near(image.pixelColor(scaled({700, 200})), ScreenVisionManager::neutralColor()));
}

} // namespace
