#include "OverlayStacking.h"

#include "X11WindowHints.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>
#include <QWindow>

OverlayStacking::OverlayStacking(QWidget *panel, QObject *parent)
    : QObject(parent)
    , m_panel(panel)
{
    qApp->installEventFilter(this);
}

OverlayStacking::~OverlayStacking()
{
    qApp->removeEventFilter(this);
}

bool OverlayStacking::isOwnedWindow(QWidget *widget) const
{
    if (!widget->isWindow() || widget == m_panel)
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
        return true;
    default:
        // Popups, menus, tool tips and tool windows stack on their own.
        return false;
    }
}

void OverlayStacking::restackOwnedWindows()
{
    QWindow *panelWindow = m_panel ? m_panel->windowHandle() : nullptr;
    if (!panelWindow)
        return;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        QWindow *window = widget->windowHandle();
        if (!widget->isVisible() || !window || window->transientParent() != panelWindow)
            continue;
        X11WindowHints::setOwner(window, panelWindow);
        widget->raise();
    }
}

bool OverlayStacking::eventFilter(QObject *watched, QEvent *event)
{
    // The panel mapped again is a new window to the window manager, which
    // then no longer keeps the panel's windows over it: they are named again.
    if (event->type() == QEvent::Expose && m_panel && watched == m_panel->windowHandle()) {
        const bool exposed = m_panel->windowHandle()->isExposed();
        if (exposed && !m_panelMapped)
            restackOwnedWindows();
        m_panelMapped = exposed;
        return false;
    }

    // Show reaches the widget before its window is mapped, so the window
    // manager reads the owner when it takes the window. A native dialog reads
    // its owner before that, once its window exists.
    if ((event->type() != QEvent::Show && event->type() != QEvent::WinIdChange) || !m_panel
        || !watched->isWidgetType())
        return false;
    giveOwner(static_cast<QWidget *>(watched));
    return false;
}

void OverlayStacking::giveOwner(QWidget *widget)
{
    if (!isOwnedWindow(widget))
        return;
    // Not shown on screen: a Qt dialog standing in for a native one, whose
    // owner becomes the native dialog's owner. Other such windows stay unowned.
    if (widget->testAttribute(Qt::WA_DontShowOnScreen) && !qobject_cast<QDialog *>(widget))
        return;
    QWindow *window = widget->windowHandle();
    QWindow *panelWindow = m_panel->windowHandle();
    // Windows that already have an owner (a dialog of the settings window) follow it.
    if (window && panelWindow && window != panelWindow && !window->transientParent() && !widget->parentWidget())
        window->setTransientParent(panelWindow);
}
