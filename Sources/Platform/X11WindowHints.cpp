#include "X11WindowHints.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    free(reply);
    return result;
}

// The X server's time now: the time of a property change on a window of a
// connection of its own, which nothing else reads. The window managers'
// focus-stealing prevention compares a request's time with the user's last
// input, and a request without a time passes on some only.
xcb_timestamp_t serverTime()
{
    static xcb_connection_t *own = nullptr;
    static xcb_window_t window = 0;
    if (!own) {
        own = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(own)) {
            xcb_disconnect(own);
            own = nullptr;
            return XCB_CURRENT_TIME;
        }
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(own)).data;
        window = xcb_generate_id(own);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(own, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    }
    const uint8_t nothing = 0;
    xcb_change_property(own, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, &nothing);
    xcb_flush(own);
    while (xcb_generic_event_t *event = xcb_wait_for_event(own)) {
        const bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        const xcb_timestamp_t time = found ? reinterpret_cast<xcb_property_notify_event_t *>(event)->time : 0;
        free(event);
        if (found)
            return time;
    }
    return XCB_CURRENT_TIME;
}

} // namespace

bool X11WindowHints::isAvailable()
{
    return connection() != nullptr;
}

void X11WindowHints::applyFloatingPanelHints(QWindow *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return;
    const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    // Qt merges what is already on the unmapped window into the states it sets at show.
    std::vector<xcb_atom_t> states = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER"),
                                      atom(c, "_NET_WM_STATE_STICKY"), atom(c, "_NET_WM_STATE_ABOVE")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    // A window group of its own. A utility window that names no owner is
    // taken by openbox and xfwm4 for one owned by its whole group, and kept
    // over every window of it: in the app's group the panel would cover the
    // app's own windows. Qt keeps the group when it rewrites the hints at the map.
    constexpr uint32_t windowGroupHint = 1u << 6;
    constexpr int hintsLength = 9; // ICCCM 4.1.2.4
    uint32_t hints[hintsLength] = {};
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, hintsLength), nullptr);
    if (reply && reply->format == 32) {
        const int length = std::min(hintsLength, xcb_get_property_value_length(reply) / int(sizeof(uint32_t)));
        std::memcpy(hints, xcb_get_property_value(reply), size_t(length) * sizeof(uint32_t));
    }
    free(reply);
    hints[0] |= windowGroupHint;
    hints[8] = id;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, hintsLength, hints);
    xcb_flush(c);
}

void X11WindowHints::activate(QWindow *window)
{
    if (window)
        activate(window->winId());
}

void X11WindowHints::activate(WId window)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return;
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = atom(c, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // source indication: a pager, acting for the user
    event.data.data32[1] = serverTime();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

void X11WindowHints::clearOwner(QWindow *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return;
    xcb_delete_property(c, static_cast<xcb_window_t>(window->winId()), XCB_ATOM_WM_TRANSIENT_FOR);
    xcb_flush(c);
}

void X11WindowHints::setKeptAbove(QWindow *window, bool above)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return;
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window->winId());
    event.type = atom(c, "_NET_WM_STATE");
    event.data.data32[0] = above ? 1 : 0; // add, remove
    event.data.data32[1] = atom(c, "_NET_WM_STATE_ABOVE");
    event.data.data32[3] = 1; // from an application
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

bool X11WindowHints::isKeptAbove(WId window)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return false;
    const xcb_atom_t above = atom(c, "_NET_WM_STATE_ABOVE");
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window), atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
    bool found = false;
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        found = std::find(atoms, atoms + count, above) != atoms + count;
    }
    free(reply);
    return found;
}

void X11WindowHints::restack(QWindow *window, WId sibling, bool above)
{
    xcb_connection_t *c = connection();
    if (!c || !window || !sibling)
        return;
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window->winId());
    event.type = atom(c, "_NET_RESTACK_WINDOW");
    event.data.data32[0] = 2; // source indication: a pager, acting for the user
    event.data.data32[1] = static_cast<uint32_t>(sibling);
    event.data.data32[2] = above ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

bool X11WindowHints::isSupported(const char *name)
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    const xcb_atom_t wanted = atom(c, name);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool found = false;
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        found = std::find(atoms, atoms + count, wanted) != atoms + count;
    }
    free(reply);
    return found;
}

qint64 X11WindowHints::processOf(WId window)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return 0;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window), atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr);
    qint64 pid = 0;
    if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        pid = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
    free(reply);
    return pid;
}

void X11WindowHints::useScreenColormap(QWindow *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return;
    const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
    xcb_get_window_attributes_reply_t *attributes
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (attributes && geometry) {
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
            const xcb_screen_t *screen = it.data;
            // The screen's colormap only fits the screen's visual (an ARGB window keeps its own).
            if (screen->root != geometry->root || screen->root_visual != attributes->visual
                || attributes->colormap == screen->default_colormap)
                continue;
            const uint32_t colormap = screen->default_colormap;
            xcb_change_window_attributes(c, id, XCB_CW_COLORMAP, &colormap);
            xcb_flush(c);
        }
    }
    free(attributes);
    free(geometry);
}

void X11WindowHints::requestFloatingPanelHints(QWindow *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return;
    const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
    const xcb_setup_t *setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const auto send = [&](xcb_atom_t type, uint32_t d0, uint32_t d1, uint32_t d2) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = type;
        event.data.data32[0] = d0;
        event.data.data32[1] = d1;
        event.data.data32[2] = d2;
        event.data.data32[3] = 1; // from an application
        xcb_send_event(c, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
    };
    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    constexpr uint32_t add = 1;
    send(netWmState, add, atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER"));
    send(netWmState, add, atom(c, "_NET_WM_STATE_STICKY"), atom(c, "_NET_WM_STATE_ABOVE"));
    send(atom(c, "_NET_WM_DESKTOP"), 0xFFFFFFFF, 0, 0);
    xcb_flush(c);
}
