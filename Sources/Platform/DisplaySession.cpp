#include "DisplaySession.h"

#include <QGuiApplication>

bool DisplaySession::isWaylandSession()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
    if (qgetenv("XDG_SESSION_TYPE").trimmed().toLower() == "wayland")
        return true;
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
