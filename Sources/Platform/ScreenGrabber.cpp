#include "ScreenGrabber.h"

#include "DisplaySession.h"
#include "PortalScreenGrabber.h"

#include <QDBusConnection>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

ScreenGrabber::~ScreenGrabber() = default;

QCoro::Task<ScreenGrabber::Result> ScreenGrabber::grab()
{
    co_return grabMainDisplay();
}

void ScreenGrabber::setCaptureChangedHandler(std::function<void()> handler)
{
    m_captureChanged = std::move(handler);
}

void ScreenGrabber::notifyCaptureChanged() const
{
    // A copy: the handler may hand the grabber a new one.
    if (const std::function<void()> handler = m_captureChanged)
        handler();
}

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

std::shared_ptr<ScreenGrabber> ScreenGrabber::system(KeepHiddenCheck keepHidden)
{
    // On the X11 compatibility layer of a Wayland desktop the X server shows
    // only X clients' windows: the desktop's portal sees the real screen.
    if (DisplaySession::isWaylandSession())
        return std::make_shared<PortalScreenGrabber>(QDBusConnection::sessionBus(), std::move(keepHidden));
    return std::make_shared<QtScreenGrabber>();
}
