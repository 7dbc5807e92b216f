#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWindow>

class QWidget;
class QWindow;
class X11StackingWatch;

// Keeps the app's own windows (alerts, settings, the histories, onboarding,
// the update window, the preparation sheets) above the always-on-top panel,
// whoever opens them (the menu, the panel, another window, a hot key or the
// action command), on every window manager, while the panel stays above
// every other application:
// - each is shown in the layer above other applications' windows, as the
//   panel is (window managers differ in whether a dialog joins its owner's
//   layer: xfwm4 keeps it in the normal one, under the panel);
// - each names an owner (the window it was opened from, else the panel), so
//   a window manager that keeps a window over its owner does so. Qt names
//   the owner only of a dialog, and clears it on a plain window as it maps
//   it, so it is written once the map is under way;
// - each takes the focus once shown, asked for as a pager asks: the user's
//   request may have come through a global hot key or the action command,
//   which focus-stealing prevention would otherwise take for no request;
// - whenever the window manager restacks the windows and the panel has come
//   over one of them (clicked, shown again, brought forward by a second
//   start or the action command), the panel goes back under them: not every
//   window manager keeps a window over its owner (metacity does not for a
//   plain window).
// The panel has a window group of its own (X11WindowHints): as a utility
// window without an owner, openbox and xfwm4 would otherwise keep it over
// every window of its group. Menus, tool tips and the panel itself are left
// alone.
//
// A dialog that the desktop draws itself (the GTK file chooser that Qt uses
// under the GTK platform theme) is shown by its own toolkit before the Qt
// dialog gets its Show, owned by whatever the Qt dialog's window names then:
// so a dialog is also given its owner as soon as its native window exists.
class OverlayStacking : public QObject
{
    Q_OBJECT

public:
    explicit OverlayStacking(QWidget *panel, QObject *parent = nullptr);
    ~OverlayStacking() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isOwnedWindow(QWidget *widget) const;
    void keepAbovePanel(QWidget *widget, bool beforeMap);
    QWindow *ownerOf(QWidget *widget) const;
    void panelMapped();
    void restackOwnedWindows();
    void lowerPanelUnderOwnedWindows();
    void refocusJustOpened();

    QPointer<QWidget> m_panel;
    X11StackingWatch *m_watch;
    bool m_panelExposed = false;
    // The window last opened above the panel, and when.
    QPointer<QWindow> m_justOpened;
    QElapsedTimer m_sinceOpened;
    // A window manager that puts the panel back over a window every time is
    // not fought for ever: a few lowerings in a row, then it has its way.
    int m_lowersInARow = 0;
    QElapsedTimer m_sinceLower;
};
