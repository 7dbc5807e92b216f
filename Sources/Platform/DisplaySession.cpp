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

bool DisplaySession::platformChosenByUser(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    // Qt takes the option with one dash or two, its value apart or after "=".
    for (int i = 1; i < argc && argv[i]; ++i) {
        QByteArray argument(argv[i]);
        if (argument.startsWith("--"))
            argument.remove(0, 1);
        if (argument == "-platform" || argument.startsWith("-platform="))
            return true;
    }
    return false;
}

namespace {
constexpr char platformVariable[] = "QT_QPA_PLATFORM";
constexpr char noSharedMemoryVariable[] = "QT_XCB_NO_MITSHM";
}

std::optional<QByteArray> DisplaySession::requestX11Platform()
{
    std::optional<QByteArray> before;
    if (qEnvironmentVariableIsSet(platformVariable))
        before = qgetenv(platformVariable);
    qputenv(platformVariable, "xcb");
    return before;
}

void DisplaySession::forgetPlatformRequest(const std::optional<QByteArray> &before)
{
    if (before)
        qputenv(platformVariable, *before);
    else
        qunsetenv(platformVariable);
}

bool DisplaySession::runsOnNativeWayland()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QString DisplaySession::nativeWaylandLimitsText()
{
    return QStringLiteral("Kelvrin runs on Wayland itself (as QT_QPA_PLATFORM or -platform asks), where no window may "
                          "place itself or stay above others: the overlay opens as an ordinary window that the "
                          "desktop places, is not kept above other windows or on every desktop, and does not stay "
                          "where you move it. A tiling desktop fits it into a tile, where its controls may be cut "
                          "off, unless the window floats: in sway, press Mod+Shift+Space on it, or add "
                          "for_window [app_id=\"com.kelvrin.kelvrin\"] floating enable to sway's configuration. "
                          "Only a size you drag at the overlay's edges is kept. Start Kelvrin without "
                          "QT_QPA_PLATFORM (or with QT_QPA_PLATFORM=xcb) to run it on XWayland.");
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
