#pragma once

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
    // Names the owner of a window the window manager manages already, so it
    // stacks the window over its owner again (an owner that was unmapped and
    // mapped anew is a new window to the window manager).
    static void setOwner(QWindow *window, QWindow *owner);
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
    // Puts a window that is not mapped yet in the layer above other
    // applications' windows, beside the states Qt itself sets at its map.
    static void keepAbove(QWindow *window);
    // Gives the window the screen's own colormap where it uses the screen's
    // own visual (Qt makes a colormap of its own even then).
    static void useScreenColormap(QWindow *window);
    // True when the process talks to an X server.
    static bool isAvailable();
};
