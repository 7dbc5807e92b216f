#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QtGui/qwindowdefs.h>

// Tells when the window manager restacks the windows it manages (it rewrites
// the root window's _NET_CLIENT_LIST_STACKING then), when it gives another
// window the focus (_NET_ACTIVE_WINDOW) and when it changes the states of a
// window watched here (_NET_WM_STATE), and reads the order and the active
// window. Inert where the app does not talk to an X server. Main thread only.
class X11StackingWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit X11StackingWatch(QObject *parent = nullptr);
    ~X11StackingWatch() override;

    // The windows the window manager manages, bottom to top; empty where it lists none.
    QList<WId> stackingOrder() const;
    // The window the window manager says has the focus; 0 when none has.
    WId activeWindow() const;
    // Whether this process made the window.
    static bool isOwnWindow(WId window);
    // The window whose state changes are told (one at a time; 0 for none).
    void watchStateOf(WId window) { m_watched = quint32(window); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void stackingChanged();
    void activeWindowChanged();
    void watchedStateChanged();

private:
    quint32 m_root = 0;
    quint32 m_stackingAtom = 0;
    quint32 m_activeAtom = 0;
    quint32 m_stateAtom = 0;
    quint32 m_watched = 0;
};
