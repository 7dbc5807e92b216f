#include "X11StackingWatch.h"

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

} // namespace

X11StackingWatch::X11StackingWatch(QObject *parent)
    : QObject(parent)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const char name[] = "_NET_CLIENT_LIST_STACKING";
    xcb_intern_atom_reply_t *atom
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return;
    m_stackingAtom = atom->atom;
    std::free(atom);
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
    return false;
}
