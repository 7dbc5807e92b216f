#include "XkbKeyboardState.h"

#define explicit explicit_ // xkb.h names a member "explicit"
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

namespace {

constexpr uint16_t kModifierParts = XCB_XKB_STATE_PART_MODIFIER_STATE | XCB_XKB_STATE_PART_MODIFIER_BASE
    | XCB_XKB_STATE_PART_MODIFIER_LATCH | XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GRAB_MODS
    | XCB_XKB_STATE_PART_COMPAT_GRAB_MODS;

} // namespace

XkbKeyboardState::XkbKeyboardState(xcb_connection_t *connection)
    : m_connection(connection)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_connection, &xcb_xkb_id);
    if (!extension || !extension->present)
        return;
    // A client speaks XKB only once it has said which version it knows.
    xcb_xkb_use_extension_reply_t *use = xcb_xkb_use_extension_reply(
        m_connection, xcb_xkb_use_extension(m_connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
    m_available = use && use->supported;
    std::free(use);
    m_firstEvent = extension->first_event;
}

void XkbKeyboardState::setFollowing(bool following)
{
    if (!m_available || following == m_following)
        return;
    xcb_xkb_select_events_details_t details = {};
    details.affectState = kModifierParts;
    details.stateDetails = following ? kModifierParts : 0;
    xcb_xkb_select_events_aux(m_connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY,
                              following ? 0 : XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, 0, &details);
    m_following = following;
    m_modifiers = 0;
    if (!following) {
        xcb_flush(m_connection);
        return;
    }
    // Reports follow this reply in the connection's order, so none is older
    // than the state read here.
    xcb_xkb_get_state_reply_t *state =
        xcb_xkb_get_state_reply(m_connection, xcb_xkb_get_state(m_connection, XCB_XKB_ID_USE_CORE_KBD), nullptr);
    if (state)
        m_modifiers = state->compatGrabMods;
    std::free(state);
}

bool XkbKeyboardState::take(const void *xcbEvent)
{
    const auto *event = static_cast<const xcb_xkb_state_notify_event_t *>(xcbEvent);
    if (!m_available || (event->response_type & 0x7f) != m_firstEvent || event->xkbType != XCB_XKB_STATE_NOTIFY)
        return false;
    if (m_following)
        m_modifiers = event->compatGrabMods;
    return true;
}
