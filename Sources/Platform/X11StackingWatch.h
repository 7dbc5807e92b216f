#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QtGui/qwindowdefs.h>

// Tells when the window manager restacks the windows it manages (it rewrites
// the root window's _NET_CLIENT_LIST_STACKING then), and reads that order.
// Inert where the app does not talk to an X server. Main thread only.
class X11StackingWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit X11StackingWatch(QObject *parent = nullptr);
    ~X11StackingWatch() override;

    // The windows the window manager manages, bottom to top; empty where it lists none.
    QList<WId> stackingOrder() const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void stackingChanged();

private:
    quint32 m_root = 0;
    quint32 m_stackingAtom = 0;
};
