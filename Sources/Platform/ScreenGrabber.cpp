#include "ScreenGrabber.h"

#include "DisplaySession.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

ScreenGrabber::~ScreenGrabber() = default;

namespace {

class QtScreenGrabber final : public ScreenGrabber
{
public:
    Result grabMainDisplay() override
    {
        Result result;
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            result.noDisplay = true;
            return result;
        }
        if (DisplaySession::isWaylandSession()) {
            result.error = QStringLiteral("Screen capture is not available on a Wayland session");
            return result;
        }
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen) {
            result.noDisplay = true;
            return result;
        }
        result.screenGeometry = screen->geometry();
        const QPixmap pixmap = screen->grabWindow(0);
        if (!pixmap.isNull())
            result.image = pixmap.toImage();
        return result;
    }

    bool canCapture() const override
    {
        // The grab reads the X server's root window: only Qt on X11 outside a Wayland session can.
        return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
            && QGuiApplication::platformName() == QLatin1String("xcb") && !DisplaySession::isWaylandSession()
            && QGuiApplication::primaryScreen();
    }
};

} // namespace

std::shared_ptr<ScreenGrabber> ScreenGrabber::system()
{
    return std::make_shared<QtScreenGrabber>();
}
