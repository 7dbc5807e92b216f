#pragma once

#include <QByteArray>

// What kind of graphical session the process runs in.
class DisplaySession
{
public:
    DisplaySession() = delete;

    // True in a Wayland session: XDG_SESSION_TYPE says "wayland", or a
    // WAYLAND_DISPLAY is set. The app then still runs on XWayland.
    static bool isWaylandSession();
    // True when an X server (or XWayland) accepts a connection on $DISPLAY.
    static bool hasX11Display();
};
