#include "X11ScreenColormap.h"

#include "X11WindowHints.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>

X11ScreenColormap::X11ScreenColormap(QObject *parent)
    : QObject(parent)
{
    if (!qGuiApp || !X11WindowHints::isAvailable())
        return;
    qGuiApp->installEventFilter(this);
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (window->handle())
            X11WindowHints::useScreenColormap(window);
    }
}

X11ScreenColormap::~X11ScreenColormap()
{
    if (qGuiApp)
        qGuiApp->removeEventFilter(this);
}

bool X11ScreenColormap::eventFilter(QObject *watched, QEvent *event)
{
    // Sent once the native window exists, before it is first mapped.
    if (event->type() == QEvent::PlatformSurface && watched->isWindowType()
        && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
            == QPlatformSurfaceEvent::SurfaceCreated)
        X11WindowHints::useScreenColormap(static_cast<QWindow *>(watched));
    return false;
}
