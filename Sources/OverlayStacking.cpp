#include "OverlayStacking.h"

#include "AppWindows.h"
#include "X11StackingWatch.h"
#include "X11WindowHints.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

OverlayStacking::OverlayStacking(QWidget *panel, QObject *parent)
    : QObject(parent)
    , m_panel(panel)
    , m_watch(new X11StackingWatch(this))
{
    qApp->installEventFilter(this);
    // Queued: the window manager may restack several times for one change.
    connect(m_watch, &X11StackingWatch::stackingChanged, this, &OverlayStacking::lowerPanelUnderOwnedWindows,
            Qt::QueuedConnection);
}

OverlayStacking::~OverlayStacking()
{
    qApp->removeEventFilter(this);
}

bool OverlayStacking::isOwnedWindow(QWidget *widget) const
{
    // The tray's icon is a window the tray embeds, not one the window manager stacks.
    if (!widget->isWindow() || widget == m_panel || AppWindows::isTrayIcon(widget)
        || widget->windowFlags().testFlag(Qt::BypassWindowManagerHint))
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

QWindow *OverlayStacking::ownerOf(QWidget *widget) const
{
    // The window it was opened from (a dialog of the settings window, the
    // history opened from Settings), else the panel.
    if (QWindow *owner = widget->windowHandle()->transientParent())
        return owner;
    if (QWidget *parent = widget->parentWidget()) {
        if (QWindow *owner = parent->window()->windowHandle())
            return owner;
    }
    return m_panel->windowHandle();
}

void OverlayStacking::panelMapped()
{
    if (!m_panel || !m_panel->isVisible())
        return;
    // Qt names the app's group leader as the owner of the panel, a tool
    // window, at each map: the window manager would then keep the panel over
    // every window of the app, and drop the owner of each window that the
    // panel owns (a loop). The panel's owner goes, then its windows (those
    // shown while it was hidden, or with it) are named its own again: the
    // panel mapped anew is a new window to the window manager.
    X11WindowHints::clearOwner(m_panel->windowHandle());
    restackOwnedWindows();
}

void OverlayStacking::lowerPanelUnderOwnedWindows()
{
    if (!m_panel || !m_panel->isVisible())
        return;
    QList<WId> shown;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowHandle() && isOwnedWindow(widget)
            && !widget->testAttribute(Qt::WA_DontShowOnScreen))
            shown.append(widget->winId());
    }
    if (shown.isEmpty())
        return;
    const QList<WId> order = m_watch->stackingOrder();
    const qsizetype panel = order.indexOf(m_panel->winId());
    if (panel < 0)
        return;
    const bool covers = std::any_of(shown.cbegin(), shown.cend(), [&](WId window) {
        const qsizetype index = order.indexOf(window);
        return index >= 0 && index < panel;
    });
    if (!covers) {
        m_lowersInARow = 0;
        return;
    }
    constexpr qint64 settleMs = 1000;
    constexpr int mostLowersInARow = 3;
    if (m_sinceLower.isValid() && m_sinceLower.elapsed() > settleMs)
        m_lowersInARow = 0;
    if (++m_lowersInARow > mostLowersInARow)
        return;
    m_sinceLower.start();
    // To the bottom of its layer: under the app's windows, still above other
    // applications' windows. (Raising the app's windows instead lets some
    // window managers reorder them among themselves, a dialog under its owner.)
    m_panel->lower();
}

void OverlayStacking::restackOwnedWindows()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowHandle() && isOwnedWindow(widget))
            keepAbovePanel(widget, false);
    }
}

bool OverlayStacking::eventFilter(QObject *watched, QEvent *event)
{
    // Show reaches the widget before its window is mapped, so the window
    // manager reads the layer and the owner when it takes the window. A
    // native dialog reads its owner before that, once its window exists.
    if (event->type() == QEvent::Expose && m_panel && watched == m_panel->windowHandle()) {
        const bool exposed = m_panel->windowHandle()->isExposed();
        if (exposed && !m_panelExposed)
            refocusJustOpened();
        m_panelExposed = exposed;
        return false;
    }
    if ((event->type() != QEvent::Show && event->type() != QEvent::WinIdChange) || !m_panel
        || !watched->isWidgetType())
        return false;
    if (watched == m_panel) {
        if (event->type() == QEvent::Show)
            QMetaObject::invokeMethod(this, &OverlayStacking::panelMapped, Qt::QueuedConnection);
        return false;
    }
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->isWindow() && widget->windowHandle() && !widget->windowHandle()->isVisible())
        keepAbovePanel(widget, true);
    return false;
}

void OverlayStacking::keepAbovePanel(QWidget *widget, bool beforeMap)
{
    if (!isOwnedWindow(widget))
        return;
    // Not shown on screen: a Qt dialog standing in for a native one, whose
    // owner becomes the native dialog's owner. Other such windows stay unowned.
    const bool standIn = widget->testAttribute(Qt::WA_DontShowOnScreen);
    if (standIn && !qobject_cast<QDialog *>(widget))
        return;
    QWindow *window = widget->windowHandle();
    QWindow *panelWindow = m_panel->windowHandle();
    if (!window || !panelWindow || window == panelWindow)
        return;
    QWindow *owner = ownerOf(widget);
    if (!window->transientParent() && owner == panelWindow)
        window->setTransientParent(panelWindow);
    if (standIn)
        return;
    if (!beforeMap) {
        X11WindowHints::setOwner(window, owner);
        return;
    }
    X11WindowHints::keepAbove(window);
    // Qt clears the owner of a plain window as it maps it: it is named once
    // the map is under way, and the window manager reads it from there.
    // The window then takes the focus, whatever opened it.
    QMetaObject::invokeMethod(
        this,
        [this, window = QPointer<QWindow>(window), owner = QPointer<QWindow>(owner)] {
            if (!window || !owner || !window->isVisible())
                return;
            X11WindowHints::setOwner(window, owner);
            X11WindowHints::activate(window);
            m_justOpened = window;
            m_sinceOpened.start();
        },
        Qt::QueuedConnection);
}

void OverlayStacking::refocusJustOpened()
{
    // A window opened with the panel (the welcome window comes with it) may
    // be mapped before the panel, and a window manager that focuses each
    // new window (xfwm4) then gives the focus to the panel: it goes back to
    // the window the user's request opened.
    constexpr qint64 openedWithPanelMs = 2000;
    if (m_justOpened && m_justOpened->isVisible() && m_sinceOpened.isValid()
        && m_sinceOpened.elapsed() < openedWithPanelMs)
        X11WindowHints::activate(m_justOpened);
}
