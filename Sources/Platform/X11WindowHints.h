#pragma once

class QWindow;

// Window-manager hints that Qt does not set by itself, written on the X11
// window before it is first mapped (XWayland included).
class X11WindowHints
{
public:
    X11WindowHints() = delete;

    // On every desktop (sticky, _NET_WM_DESKTOP all), above other windows,
    // and neither in the task bar nor in the pager.
    static void applyFloatingPanelHints(QWindow *window);
    // The same, asked of the window manager for a window it manages already
    // (it drops the states of a window when it is hidden).
    static void requestFloatingPanelHints(QWindow *window);
    // Names the owner of a window the window manager manages already, so it
    // stacks the window over its owner again (an owner that was unmapped and
    // mapped anew is a new window to the window manager).
    static void setOwner(QWindow *window, QWindow *owner);
    // True when the process talks to an X server.
    static bool isAvailable();
};
