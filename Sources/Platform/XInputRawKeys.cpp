#include "XInputRawKeys.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

XInputRawKeys::XInputRawKeys(xcb_connection_t *connection, quint32 root)
    : m_connection(connection)
    , m_root(root)
    , m_keyboard(connection)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_connection, &xcb_input_id);
    if (!extension || !extension->present || !m_keyboard.isAvailable())
        return;
    m_opcode = extension->major_opcode;
    // Raw events reach a client during another client's grab from version
    // 2.1 on, and only once the client has said it speaks that version.
    xcb_input_xi_query_version_reply_t *version =
        xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr);
    m_available = version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
}

void XInputRawKeys::setListening(bool listening)
{
    if (!m_available || listening == m_listening)
        return;
    struct
    {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                listening ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE) : 0u};
    xcb_generic_error_t *error =
        xcb_request_check(m_connection, xcb_input_xi_select_events_checked(m_connection, m_root, 1, &selection.head));
    std::free(error);
    m_listening = listening && error == nullptr;
    // The keyboard's state is read once the raw events are asked for; from
    // then on each change of it comes in step with them.
    m_keyboard.setFollowing(m_listening);
}

std::optional<InAppHotkeyFilter::Key> XInputRawKeys::keyOf(const void *xcbEvent)
{
    if (!m_available || m_keyboard.take(xcbEvent))
        return std::nullopt;
    const auto *event = static_cast<const xcb_ge_generic_event_t *>(xcbEvent);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC || event->extension != m_opcode)
        return std::nullopt;
    if (event->event_type != XCB_INPUT_RAW_KEY_PRESS && event->event_type != XCB_INPUT_RAW_KEY_RELEASE)
        return std::nullopt;
    ++m_keyEventsRead;
    // Asked for no longer: what was on its way is dropped.
    if (!m_listening)
        return std::nullopt;
    const auto *raw = static_cast<const xcb_input_raw_key_press_event_t *>(xcbEvent);
    if (raw->detail > 0xff)
        return std::nullopt;
    InAppHotkeyFilter::Key key;
    key.press = event->event_type == XCB_INPUT_RAW_KEY_PRESS;
    key.keycode = quint8(raw->detail);
    key.time = raw->time;
    key.state = m_keyboard.modifiers();
    return key;
}
