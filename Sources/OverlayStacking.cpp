#include "OverlayStacking.h"

#include "AppWindows.h"
#include "X11StackingWatch.h"
#include "X11WindowHints.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>

OverlayStacking::OverlayStacking(QWidget *panel, QObject *parent)
    : QObject(parent)
    , m_panel(panel)
    , m_watch(new X11StackingWatch(this))
{
    qApp->installEventFilter(this);
    // The window manager may restack, refocus and rewrite states several
    // times for one change: the panel's place is settled once they are in.
    m_placeSoon.setSingleShot(true);
    m_placeSoon.setInterval(0);
    connect(&m_placeSoon, &QTimer::timeout, this, &OverlayStacking::placePanel);
    for (auto signal : {&X11StackingWatch::stackingChanged, &X11StackingWatch::activeWindowChanged,
                        &X11StackingWatch::watchedStateChanged})
        connect(m_watch, signal, &m_placeSoon, qOverload<>(&QTimer::start));
    // A window manager that never hands an opened window the focus is not
    // waited on for ever: the panel is placed once the wait is over.
    m_focusWait.setSingleShot(true);
    m_focusWait.setInterval(2000);
    connect(&m_focusWait, &QTimer::timeout, this, [this] {
        m_awaitingFocus = nullptr;
        placePanel();
    });
}

OverlayStacking::~OverlayStacking()
{
    qApp->removeEventFilter(this);
}

bool OverlayStacking::isAppWindow(const QWidget *widget) const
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

bool OverlayStacking::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_panel)
        return false;
    if (event->type() == QEvent::Expose && watched == m_panel->windowHandle()) {
        const bool exposed = m_panel->windowHandle()->isExposed();
        if (exposed && !m_panelExposed)
            refocusJustOpened();
        m_panelExposed = exposed;
        return false;
    }
    // Show reaches a window before it is mapped; Hide once it is on its way
    // out, and also from its destructor: then only the pointer is used.
    if ((event->type() != QEvent::Show && event->type() != QEvent::Hide) || event->spontaneous()
        || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget == m_panel) {
        if (event->type() == QEvent::Show)
            QMetaObject::invokeMethod(this, &OverlayStacking::panelMapped, Qt::QueuedConnection);
        return false;
    }
    if (!isAppWindow(widget))
        return false;
    if (event->type() == QEvent::Show)
        windowShowing(widget);
    else
        windowHidden(widget);
    return false;
}

void OverlayStacking::windowShowing(QWidget *widget)
{
    // The window the user was in, to hand the focus back to: the window
    // manager's word (a menu the request came from may hold Qt's focus).
    m_openedFrom.remove(widget);
    const WId active = m_watch->activeWindow();
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (active && window->handle() && window->winId() == active && window != widget->windowHandle()) {
            m_openedFrom.insert(widget, window);
            break;
        }
    }
    // Not shown on screen: a Qt dialog standing in for one the desktop
    // draws (the GTK file chooser), which stacks as its toolkit has it.
    if (widget->testAttribute(Qt::WA_DontShowOnScreen))
        return;
    QWindow *window = widget->windowHandle();
    if (!window || !X11WindowHints::isAvailable())
        return;
    // Qt names a window's parent window as its owner: one opened from the
    // panel (a sheet, onboarding) would live in the panel's layer and follow
    // it to every workspace. It is owned by the app as a whole instead.
    if (m_panel->windowHandle() && window->transientParent() == m_panel->windowHandle())
        window->setTransientParent(nullptr);
    // The window takes the focus: the panel leaves the layer above first,
    // so that the window comes up over it.
    if (m_panel->isVisible() && m_panel->windowHandle())
        panelYields();
    // Until the window has the focus it asked for, the program the user was
    // in is still the active one: that is no sign of the user going there.
    m_awaitingFocus = window;
    m_focusWait.start();
    QMetaObject::invokeMethod(
        this,
        [this, window = QPointer<QWindow>(window)] {
            if (!window || !window->isVisible())
                return;
            X11WindowHints::activate(window);
            m_justOpened = window;
            m_sinceOpened.start();
        },
        Qt::QueuedConnection);
}

void OverlayStacking::windowHidden(QWidget *widget)
{
    const QPointer<QWindow> openedFrom = m_openedFrom.take(widget);
    if (!openedFrom || !X11WindowHints::isAvailable())
        return;
    // Only a window the user was in hands the focus back: one that closes
    // while the user is in another program leaves it there. The desktop's
    // own dialog has the focus outside Qt's windows.
    bool hadFocus = QGuiApplication::focusWindow() && QGuiApplication::focusWindow() == widget->windowHandle();
    if (widget->testAttribute(Qt::WA_DontShowOnScreen)) {
        const WId active = m_watch->activeWindow();
        hadFocus = !active || X11StackingWatch::isOwnWindow(active);
    }
    if (!hadFocus)
        return;
    QMetaObject::invokeMethod(
        this,
        [openedFrom] {
            if (openedFrom && openedFrom->isVisible()) {
                X11WindowHints::activate(openedFrom);
            }
        },
        Qt::QueuedConnection);
}

void OverlayStacking::panelMapped()
{
    if (!m_panel || !m_panel->isVisible() || !m_panel->windowHandle())
        return;
    // Qt names the app's group leader as the owner of the panel, a tool
    // window, at each map: the window manager would then keep the panel over
    // every window of the app.
    X11WindowHints::clearOwner(m_panel->windowHandle());
    m_watch->watchStateOf(m_panel->winId());
    // Mapped anew, it is in the layer above, as its hints ask.
    m_panelYields = false;
    m_placeAfterReturn = false;
    placePanel();
}

void OverlayStacking::placePanel()
{
    if (!m_panel || !m_panel->isVisible() || !m_panel->windowHandle())
        return;
    const WId panel = m_panel->winId();
    const QList<WId> order = m_watch->stackingOrder();
    if (!order.contains(panel))
        return;
    // Shown by Qt (the window manager may not have taken it yet), or by the
    // window manager's word (the desktop's own file chooser).
    bool othersShown = false;
    for (QWidget *widget : QApplication::topLevelWidgets())
        othersShown = othersShown || (widget->isVisible() && isAppWindow(widget));
    for (WId window : order)
        othersShown = othersShown || (window != panel && X11StackingWatch::isOwnWindow(window));
    const WId active = m_watch->activeWindow();
    if (isAwaitingFocus(active))
        return;
    if (othersShown && active && X11StackingWatch::isOwnWindow(active)) {
        // Something put it back above (a show of the panel, a change of its
        // flags): it leaves again.
        if (!m_panelYields || X11WindowHints::isKeptAbove(panel))
            panelYields();
        keepPanelUnder(order, active);
        return;
    }
    // The focus is on its way from one window to another: nothing moves yet.
    if (othersShown && !active)
        return;
    if (m_panelYields) {
        m_panelYields = false;
        m_placeAfterReturn = true;
        // The user went to another program (the app still shows windows):
        // a window of theirs that came over the panel stays over it. The
        // window manager's choice once the last window closed does not count.
        m_userWentElsewhere = othersShown;
        X11WindowHints::setKeptAbove(m_panel->windowHandle(), true);
        return;
    }
    if (m_placeAfterReturn && X11WindowHints::isKeptAbove(panel)) {
        m_placeAfterReturn = false;
        putPanelBackInPlace();
    }
}

bool OverlayStacking::isAwaitingFocus(WId active)
{
    if (!m_awaitingFocus)
        return false;
    if (!m_awaitingFocus->isVisible() || (active && active == m_awaitingFocus->winId())) {
        m_awaitingFocus = nullptr;
        m_focusWait.stop();
        return false;
    }
    return true;
}

void OverlayStacking::panelYields()
{
    const WId panel = m_panel->winId();
    if (!m_panelYields) {
        // Its place among other programs' windows kept above, to go back to.
        const QList<WId> order = m_watch->stackingOrder();
        const qsizetype at = order.indexOf(panel);
        m_keptAboveOverPanel.clear();
        m_keptAboveUnderPanel.clear();
        if (at >= 0) {
            for (WId window : otherProgramsKeptAbove(order))
                (order.indexOf(window) > at ? m_keptAboveOverPanel : m_keptAboveUnderPanel).append(window);
        }
    }
    m_panelYields = true;
    m_settling = true;
    m_placeAfterReturn = false;
    X11WindowHints::setKeptAbove(m_panel->windowHandle(), false);
}

void OverlayStacking::keepPanelUnder(const QList<WId> &order, WId active)
{
    // Where the window manager put the panel in the ordinary layer is its
    // own choice: at the top, under the focused window (openbox) or back at
    // its old place there (metacity: under the program the user was in
    // before). It belongs over other programs' windows and under the window
    // in use. Only that move is undone: once the panel stands under the
    // window, the user's click on it brings it forward as any window (the
    // window manager may raise it before it hands it the focus).
    const WId panel = m_panel->winId();
    if (!m_settling || active == panel || X11WindowHints::isKeptAbove(panel))
        return; // settled, in use itself, or not moved yet: the move tells
    const qsizetype at = order.indexOf(panel);
    const qsizetype inUse = order.indexOf(active);
    qsizetype topOther = -1;
    for (qsizetype i = order.size() - 1; i >= 0; --i) {
        if (!X11StackingWatch::isOwnWindow(order.at(i)) && !X11WindowHints::isKeptAbove(order.at(i))) {
            topOther = i;
            break;
        }
    }
    const bool underOthers = topOther > at && topOther < inUse;
    const bool coversWindowInUse = at > inUse;
    if (!underOthers && !coversWindowInUse) {
        m_coversInARow = 0;
        m_settling = false;
        return;
    }
    // A window manager that puts the panel back every time is not fought
    // for ever: a few times in a row, then it has its way.
    constexpr qint64 settleMs = 1000;
    constexpr int mostInARow = 3;
    if (m_sinceCover.isValid() && m_sinceCover.elapsed() > settleMs)
        m_coversInARow = 0;
    if (++m_coversInARow > mostInARow) {
        m_settling = false;
        return;
    }
    m_sinceCover.start();
    if (underOthers && X11WindowHints::isSupported("_NET_RESTACK_WINDOW")) {
        X11WindowHints::restack(m_panel->windowHandle(), order.at(topOther), true);
        return;
    }
    // Activated as a pager activates it, the window in use comes over the
    // panel: the one request every window manager honours (openbox takes a
    // restacking request for a plain lower or raise, xfwm4 takes none).
    X11WindowHints::activate(active);
}

void OverlayStacking::putPanelBackInPlace()
{
    const QList<WId> order = m_watch->stackingOrder();
    const qsizetype at = order.indexOf(m_panel->winId());
    if (at < 0)
        return;
    const QList<WId> keptAbove = otherProgramsKeptAbove(order);
    // Over the panel before, under it now: the panel goes under them.
    qsizetype lowest = std::numeric_limits<qsizetype>::max();
    for (WId window : std::as_const(m_keptAboveOverPanel)) {
        const qsizetype index = order.indexOf(window);
        if (index >= 0 && index < at && keptAbove.contains(window))
            lowest = std::min(lowest, index);
    }
    if (lowest < at) {
        bool keepsOthersUnder = false;
        for (WId window : std::as_const(m_keptAboveUnderPanel))
            keepsOthersUnder = keepsOthersUnder || keptAbove.contains(window);
        // To the bottom of the layer above when nothing there stood under it;
        // else just under them, where the window manager takes that.
        if (keepsOthersUnder)
            X11WindowHints::restack(m_panel->windowHandle(), order.at(lowest), false);
        else
            m_panel->lower();
        return;
    }
    // Under it before, over it now: the panel goes over them, unless the
    // user has raised one since (it has the focus then).
    const WId active = m_userWentElsewhere ? m_watch->activeWindow() : 0;
    qsizetype highest = -1;
    for (WId window : std::as_const(m_keptAboveUnderPanel)) {
        const qsizetype index = order.indexOf(window);
        if (index > at && window != active && keptAbove.contains(window))
            highest = std::max(highest, index);
    }
    if (highest > at)
        X11WindowHints::restack(m_panel->windowHandle(), order.at(highest), true);
}

QList<WId> OverlayStacking::otherProgramsKeptAbove(const QList<WId> &order) const
{
    QList<WId> found;
    for (WId window : order) {
        if (!X11StackingWatch::isOwnWindow(window) && X11WindowHints::isKeptAbove(window))
            found.append(window);
    }
    return found;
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
