#include "DisplaySession.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

bool DisplaySession::isWaylandSession()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
    if (qgetenv("XDG_SESSION_TYPE").trimmed().toLower() == "wayland")
        return true;
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool DisplaySession::hasX11Display()
{
    if (qgetenv("DISPLAY").isEmpty())
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return ok;
}

namespace {
constexpr char noSharedMemoryVariable[] = "QT_XCB_NO_MITSHM";
}

bool DisplaySession::preferImagesOverConnection()
{
    if (qEnvironmentVariableIsSet(noSharedMemoryVariable))
        return false;
    qputenv(noSharedMemoryVariable, "1");
    return true;
}

void DisplaySession::forgetImageTransportChoice(bool madeHere)
{
    if (madeHere)
        qunsetenv(noSharedMemoryVariable);
}
