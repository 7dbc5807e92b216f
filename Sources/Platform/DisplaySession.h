#pragma once

#include <QByteArray>

// What kind of graphical session the process runs in. On a Wayland desktop
// the app usually runs on the X11 compatibility layer, so Qt's platform name
// alone says "xcb"; the session's own variables tell the truth.
class DisplaySession
{
public:
    DisplaySession() = delete;

    // True when Qt runs on Wayland, or the session is a Wayland one
    // (XDG_SESSION_TYPE is "wayland" or WAYLAND_DISPLAY is set), whatever
    // platform Qt picked. The app then still runs on XWayland.
    static bool isWaylandSession();
    // True when an X server (or XWayland) accepts a connection on $DISPLAY.
    static bool hasX11Display();
};
