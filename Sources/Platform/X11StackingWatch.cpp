#include "X11StackingWatch.h"

#include "X11WindowHints.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

} // namespace

X11StackingWatch::X11StackingWatch(QObject *parent)
    : QObject(parent)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    m_stackingAtom = internAtom(c, "_NET_CLIENT_LIST_STACKING");
    m_activeAtom = internAtom(c, "_NET_ACTIVE_WINDOW");
    m_stateAtom = internAtom(c, "_NET_WM_STATE");
    if (m_stackingAtom == XCB_ATOM_NONE)
        return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The root's property changes, added to what this connection already
    // listens to there (Qt's own mask on the root must stay).
    xcb_get_window_attributes_reply_t *attributes
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_root), nullptr);
    if (attributes) {
        const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        if (mask != attributes->your_event_mask)
            xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
        std::free(attributes);
    }
    xcb_flush(c);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11StackingWatch::~X11StackingWatch()
{
    if (m_root && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

QList<WId> X11StackingWatch::stackingOrder() const
{
    QList<WId> order;
    xcb_connection_t *c = connection();
    if (!c || !m_root)
        return order;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, m_root, m_stackingAtom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
        const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_window_t));
        for (int i = 0; i < count; ++i)
            order.append(WId(windows[i]));
    }
    std::free(reply);
    return order;
}

WId X11StackingWatch::activeWindow() const
{
    xcb_connection_t *c = connection();
    if (!c || !m_root)
        return 0;
    xcb_get_property_reply_t *reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, m_root, m_activeAtom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    WId active = 0;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        active = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return active;
}

bool X11StackingWatch::isOwnWindow(WId window)
{
    // Every toolkit in the process (Qt, and GTK for the desktop's file
    // chooser) names the process on its windows.
    return window && X11WindowHints::processOf(window) == QCoreApplication::applicationPid();
}

bool X11StackingWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !m_root)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    if (property->window == m_root && property->atom == m_stackingAtom)
        Q_EMIT stackingChanged();
    else if (property->window == m_root && property->atom == m_activeAtom)
        Q_EMIT activeWindowChanged();
    else if (m_watched && property->window == m_watched && property->atom == m_stateAtom)
        Q_EMIT watchedStateChanged();
    return false;
}
