#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

class QWidget;
class X11StackingWatch;

// Stacks the app's windows around the always-on-top panel, on every window
// manager. The panel alone is kept above other applications; every other
// window of the app (alerts, settings, the histories, onboarding, the update
// window, the preparation sheets, the desktop's file chooser) is an ordinary
// window: a program the user activates goes above it, and it stays on its
// workspace. Yet each comes up above the panel with the focus, whoever opens
// it (the menu, the panel, another window, a hot key or the action command):
// - while the app holds the focus and shows a window beside the panel, the
//   panel leaves the layer above other applications for the ordinary one,
//   where the window in use stands over it; once the focus goes to another
//   program, or the last such window closes, the panel goes back to the
//   layer above, where it stood among other programs' windows kept above
//   (an always-on-top call preview it was over stays under it);
// - each window takes the focus once shown, asked for as a pager asks: the
//   user's request may have come through a global hot key or the action
//   command, which focus-stealing prevention would otherwise take for no
//   request;
// - a window that closes while it has the focus hands it back to the window
//   of the app that had it when the window opened (not every window manager
//   does so by itself: xfwm4 and metacity may give it to another program or
//   to the panel).
// The panel has a window group of its own (X11WindowHints): as a utility
// window without an owner, openbox and xfwm4 would otherwise keep it over
// every window of its group. Menus, tool tips and the tray's icon are left
// alone. Inert where the app does not talk to an X server.
class OverlayStacking : public QObject
{
    Q_OBJECT

public:
    explicit OverlayStacking(QWidget *panel, QObject *parent = nullptr);
    ~OverlayStacking() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isAppWindow(const QWidget *widget) const;
    void windowShowing(QWidget *widget);
    void windowHidden(QWidget *widget);
    void panelMapped();
    void placePanel();
    bool isAwaitingFocus(WId active);
    void panelYields();
    void keepPanelUnder(const QList<WId> &order, WId active);
    void putPanelBackInPlace();
    QList<WId> otherProgramsKeptAbove(const QList<WId> &order) const;
    void refocusJustOpened();

    QPointer<QWidget> m_panel;
    X11StackingWatch *m_watch;
    QTimer m_placeSoon;
    bool m_panelExposed = false;
    // The panel stands in the ordinary layer, under the window in use.
    bool m_panelYields = false;
    // It has just left the layer above: where the window manager put it in
    // the ordinary one is checked until it stands under the window in use.
    bool m_settling = false;
    // Back in the layer above: its place there is checked once the window
    // manager has put it there.
    bool m_placeAfterReturn = false;
    bool m_userWentElsewhere = false;
    // Other programs' windows kept above that stood over the panel, and
    // under it, when it left their layer.
    QList<WId> m_keptAboveOverPanel;
    QList<WId> m_keptAboveUnderPanel;
    // The window of the app that had the focus when each window opened.
    // Keys are compared only, never followed: a window may be on its way out.
    QHash<const QWidget *, QPointer<QWindow>> m_openedFrom;
    int m_coversInARow = 0;
    QElapsedTimer m_sinceCover;
    // A window just opened that has not had the focus it asked for yet.
    QPointer<QWindow> m_awaitingFocus;
    QTimer m_focusWait;
    // The window last opened, and when.
    QPointer<QWindow> m_justOpened;
    QElapsedTimer m_sinceOpened;
};
