#include "XInputRawKeys.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

XInputRawKeys::XInputRawKeys(xcb_connection_t *connection, quint32 root)
    : m_connection(connection)
    , m_root(root)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_connection, &xcb_input_id);
    if (!extension || !extension->present)
        return;
    m_opcode = extension->major_opcode;
    // Raw events reach a client during another client's grab from version
    // 2.1 on, and only once the client has said it speaks that version.
    xcb_input_xi_query_version_reply_t *version =
        xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr);
    const bool recent = version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    if (!recent)
        return;

    struct
    {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
    xcb_generic_error_t *error =
        xcb_request_check(m_connection, xcb_input_xi_select_events_checked(m_connection, m_root, 1, &selection.head));
    m_active = error == nullptr;
    std::free(error);
}

void XInputRawKeys::readModifiers()
{
    m_modifierOf.clear();
    m_modifiersDown.clear();
    if (!m_active)
        return;
    xcb_get_modifier_mapping_reply_t *mapping =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    xcb_query_keymap_reply_t *keymap = xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr);
    if (mapping) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                if (code)
                    m_modifierOf[code] |= quint16(1u << modifier);
            }
        }
    }
    // A modifier already held when the keys are bound still counts.
    if (keymap) {
        for (auto it = m_modifierOf.constBegin(); it != m_modifierOf.constEnd(); ++it) {
            if (keymap->keys[it.key() / 8] & (1u << (it.key() % 8)))
                m_modifiersDown.insert(it.key(), it.value());
        }
    }
    std::free(mapping);
    std::free(keymap);
}

quint16 XInputRawKeys::modifierState() const
{
    quint16 state = 0;
    for (const quint16 mask : m_modifiersDown)
        state |= mask;
    return state;
}

std::optional<InAppHotkeyFilter::Key> XInputRawKeys::keyOf(const void *xcbEvent)
{
    const auto *event = static_cast<const xcb_ge_generic_event_t *>(xcbEvent);
    if (!m_active || (event->response_type & 0x7f) != XCB_GE_GENERIC || event->extension != m_opcode)
        return std::nullopt;
    if (event->event_type != XCB_INPUT_RAW_KEY_PRESS && event->event_type != XCB_INPUT_RAW_KEY_RELEASE)
        return std::nullopt;
    const auto *raw = static_cast<const xcb_input_raw_key_press_event_t *>(xcbEvent);
    if (raw->detail > 0xff)
        return std::nullopt;
    InAppHotkeyFilter::Key key;
    key.press = event->event_type == XCB_INPUT_RAW_KEY_PRESS;
    key.keycode = quint8(raw->detail);
    key.time = raw->time;
    key.state = modifierState();
    const auto modifier = m_modifierOf.constFind(key.keycode);
    if (modifier != m_modifierOf.constEnd()) {
        if (key.press)
            m_modifiersDown.insert(key.keycode, *modifier);
        else
            m_modifiersDown.remove(key.keycode);
    }
    return key;
}
