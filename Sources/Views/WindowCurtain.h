#pragma once

#include <QList>

class QWidget;
class QWindow;

// Makes the app's windows see-through in place while the desktop's
// screenshot portal takes a picture (Wayland), instead of taking them off
// the screen: a compositor may give a window mapped anew the keyboard (sway
// gives it to every new window), taking it from the program the user is in.
// Only a window made with an alpha channel can be drawn as nothing:
// prepare() asks for one before the window exists, in a Wayland session
// only (an X11 picture paints the app's windows out instead), and its
// background is then painted here, as Qt paints an opaque window's.
// While drawn, every prepared window shown meanwhile is drawn as nothing
// too, until the picture is taken. Main thread only.
class WindowCurtain
{
public:
    WindowCurtain() = delete;

    // Gives a window that does not exist yet the alpha channel it needs.
    static void prepare(QWidget *window);
    // Draws every shown window that it can as nothing, now and until
    // lift(); the windows it drew.
    static QList<QWindow *> draw();
    static void lift();
    static bool isDrawn();
};
