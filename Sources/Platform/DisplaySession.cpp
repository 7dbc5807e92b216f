#include "DisplaySession.h"

#include <xcb/xcb.h>

bool DisplaySession::isWaylandSession()
{
    if (qgetenv("XDG_SESSION_TYPE").trimmed().toLower() == "wayland")
        return true;
    return !qgetenv("WAYLAND_DISPLAY").isEmpty();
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
