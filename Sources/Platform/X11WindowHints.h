#pragma once

#include <QtGui/qwindowdefs.h>

class QWindow;

// Window-manager hints that Qt does not set by itself, written on the X11
// window before it is first mapped (XWayland included).
class X11WindowHints
{
public:
    X11WindowHints() = delete;

    // On every desktop (sticky, _NET_WM_DESKTOP all), above other windows,
    // neither in the task bar nor in the pager, and in a window group of its own.
    static void applyFloatingPanelHints(QWindow *window);
    // The same, asked of the window manager for a window it manages already
    // (it drops the states of a window when it is hidden).
    static void requestFloatingPanelHints(QWindow *window);
    // Takes away the owner Qt names for a tool window without one (the app's
    // group leader, an unmapped window): window managers then take the
    // window for one owned by the whole app and keep it over every window
    // of the app.
    static void clearOwner(QWindow *window);
    // Asks the window manager to activate the window (raise it and give it
    // the focus) on the user's behalf, as a pager does: also when the user's
    // request did not come through this connection (a global hot key, the
    // action command, a second start), which focus-stealing prevention
    // would otherwise take for an unasked window.
    static void activate(QWindow *window);
    static void activate(WId window);
    // Asks the window manager to put a window it manages in the layer above
    // other applications' windows, or back in the ordinary one.
    static void setKeptAbove(QWindow *window, bool above);
    // Whether the window manager keeps the window above others now.
    static bool isKeptAbove(WId window);
    // Asks the window manager, as a pager does, to stack the window just
    // above or just below a sibling in its layer (not every window manager
    // does: xfwm4 leaves the order as it is).
    static void restack(QWindow *window, WId sibling, bool above);
    // Whether the window manager says it honours the request or state (an
    // atom's name: "_NET_RESTACK_WINDOW").
    static bool isSupported(const char *name);
    // The process that made the window, as the window says (0 when it does not).
    static qint64 processOf(WId window);
    // Gives the window the screen's own colormap where it uses the screen's
    // own visual (Qt makes a colormap of its own even then).
    static void useScreenColormap(QWindow *window);
    // True when the process talks to an X server.
    static bool isAvailable();
};
