#pragma once

// What kind of desktop session the app runs in. On a Wayland desktop the app
// usually runs on the X11 compatibility layer, so Qt's platform name alone
// says "xcb"; the session's own variables tell the truth.
class DisplaySession
{
public:
    DisplaySession() = delete;

    // True when Qt runs on Wayland, or the session is a Wayland one
    // (XDG_SESSION_TYPE is "wayland" or WAYLAND_DISPLAY is set), whatever
    // platform Qt picked.
    static bool isWaylandSession();
};
