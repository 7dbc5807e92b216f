#pragma once

#include <QObject>

class QWindow;

// Gives every window of the app the screen's own colormap as its native
// window is made. Qt makes a colormap of its own for each visual, the
// screen's own included, and a screen with windows of more than one colormap
// is read window by window by the tools that honour colormaps (xwd, the
// screen reader a headless run suggests): each reads the part of the screen
// its window spans, and the X server blacks out in that read whatever covers
// the window or lies outside its shape. A menu over the overlay, a dialog
// over a window and the overlay's cut-off corners then come out black,
// although the screen shows them. With the screen's colormap everywhere such
// a tool reads the screen as it is shown. Main thread only.
class X11ScreenColormap : public QObject
{
    Q_OBJECT

public:
    // Watches the application's windows from now on, and sets it on those that exist.
    explicit X11ScreenColormap(QObject *parent = nullptr);
    ~X11ScreenColormap() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
