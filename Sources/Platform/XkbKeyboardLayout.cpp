#include "XkbKeyboardLayout.h"

#include <QChar>
#include <QSocketNotifier>

#include <xcb/xcb.h>
// The XKB protocol header names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <fcntl.h>

#include <cstdlib>

namespace {

// An X server numbers a key position its input-event code plus 8.
constexpr quint32 kX11KeycodeOffset = 8;

// The first symbol of a key at one shift level of its current group.
xkb_keysym_t symbolAt(xkb_keymap *keymap, xkb_state *state, xkb_keycode_t keycode, xkb_level_index_t level)
{
    const xkb_layout_index_t group = xkb_state_key_get_layout(state, keycode);
    if (group == XKB_LAYOUT_INVALID)
        return XKB_KEY_NoSymbol;
    const xkb_keysym_t *symbols = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, group, level, &symbols);
    return count > 0 ? symbols[0] : XKB_KEY_NoSymbol;
}

bool isPrintable(char32_t character)
{
    return character >= 0x20 && character != 0x7f && !(character >= 0x80 && character < 0xa0);
}

QString nameOf(xkb_keysym_t symbol)
{
    char name[64];
    const int length = xkb_keysym_get_name(symbol, name, sizeof name);
    return length > 0 ? QString::fromLatin1(name, qMin<int>(length, int(sizeof name) - 1)) : QString();
}

} // namespace

struct XkbKeyboardLayout::Private
{
    xcb_connection_t *connection = nullptr;
    quint8 xkbEventBase = 0;
    int32_t device = -1;
    xkb_context *context = nullptr;
    xkb_keymap *keymap = nullptr;
    xkb_state *state = nullptr;
    QSocketNotifier *notifier = nullptr;

    ~Private()
    {
        if (state)
            xkb_state_unref(state);
        if (keymap)
            xkb_keymap_unref(keymap);
        if (context)
            xkb_context_unref(context);
        if (connection)
            xcb_disconnect(connection);
    }
};

XkbKeyboardLayout::XkbKeyboardLayout(const QByteArray &displayName, QObject *parent)
    : KeyboardLayout(parent)
    , d(std::make_unique<Private>())
{
    d->connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
    if (xcb_connection_has_error(d->connection)) {
        xcb_disconnect(d->connection);
        d->connection = nullptr;
        return;
    }
    // The descriptor must not leak into a program this process executes.
    const int fd = xcb_get_file_descriptor(d->connection);
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);

    uint16_t major = 0;
    uint16_t minor = 0;
    uint8_t errorBase = 0;
    if (!xkb_x11_setup_xkb_extension(d->connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &d->xkbEventBase,
                                     &errorBase))
        return;
    d->device = xkb_x11_get_core_keyboard_device_id(d->connection);
    d->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (d->device < 0 || !d->context)
        return;

    // A new keymap, a changed one, and a change of group: nothing else.
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
        | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP
        | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS
        | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_details_t details = {};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = XCB_XKB_STATE_PART_GROUP_STATE;
    details.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
    xcb_xkb_select_events_aux(d->connection, xcb_xkb_device_spec_t(d->device), events, 0, 0, mapParts, mapParts,
                              &details);
    if (!reloadKeymap())
        return;

    d->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &XkbKeyboardLayout::readEvents);
    xcb_flush(d->connection);
}

XkbKeyboardLayout::~XkbKeyboardLayout() = default;

bool XkbKeyboardLayout::isConnected() const
{
    return d->connection && !xcb_connection_has_error(d->connection) && d->keymap && d->state;
}

bool XkbKeyboardLayout::reloadKeymap()
{
    xkb_keymap *keymap = xkb_x11_keymap_new_from_device(d->context, d->connection, d->device,
                                                        XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state *state = keymap ? xkb_x11_state_new_from_device(keymap, d->connection, d->device) : nullptr;
    if (!state) {
        if (keymap)
            xkb_keymap_unref(keymap);
        return false;
    }
    if (d->state)
        xkb_state_unref(d->state);
    if (d->keymap)
        xkb_keymap_unref(d->keymap);
    d->keymap = keymap;
    d->state = state;
    return true;
}

void XkbKeyboardLayout::readEvents()
{
    if (!d->connection)
        return;
    bool keymapChanged = false;
    bool groupChanged = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(d->connection)) {
        if ((event->response_type & 0x7f) == d->xkbEventBase) {
            // Every XKB event carries its kind in the byte after the type.
            const auto *any = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t *>(event);
            if (any->deviceID == d->device) {
                switch (any->xkbType) {
                case XCB_XKB_NEW_KEYBOARD_NOTIFY:
                    if (any->changed & XCB_XKB_NKN_DETAIL_KEYCODES)
                        keymapChanged = true;
                    break;
                case XCB_XKB_MAP_NOTIFY:
                    keymapChanged = true;
                    break;
                case XCB_XKB_STATE_NOTIFY: {
                    const auto *state = reinterpret_cast<const xcb_xkb_state_notify_event_t *>(event);
                    if (d->state) {
                        xkb_state_update_mask(d->state, state->baseMods, state->latchedMods, state->lockedMods,
                                              xkb_layout_index_t(state->baseGroup),
                                              xkb_layout_index_t(state->latchedGroup),
                                              xkb_layout_index_t(state->lockedGroup));
                    }
                    groupChanged = true;
                    break;
                }
                default:
                    break;
                }
            }
        }
        std::free(event);
    }
    if (xcb_connection_has_error(d->connection)) {
        // The server went away: the last layout read stays.
        d->notifier->setEnabled(false);
        return;
    }
    // One burst of events (setxkbmap sends several) is read as one change.
    if (keymapChanged && !reloadKeymap())
        return;
    if (keymapChanged || groupChanged)
        Q_EMIT changed();
}

QString XkbKeyboardLayout::keyLabel(quint32 evdevCode) const
{
    if (!d->keymap || !d->state)
        return {};
    const xkb_keycode_t keycode = evdevCode + kX11KeycodeOffset;
    const xkb_keysym_t plain = symbolAt(d->keymap, d->state, keycode, 0);
    if (plain == XKB_KEY_NoSymbol)
        return {};
    const char32_t character = xkb_keysym_to_utf32(plain);
    if (!isPrintable(character))
        return nameOf(plain);
    // A key cap prints a letter in upper case: the one Shift types with it.
    const char32_t shifted = xkb_keysym_to_utf32(symbolAt(d->keymap, d->state, keycode, 1));
    const char32_t shown = shifted != character && QChar::toUpper(character) == shifted ? shifted : character;
    return QString::fromUcs4(&shown, 1);
}

QString XkbKeyboardLayout::keysymName(quint32 evdevCode) const
{
    if (!d->keymap || !d->state)
        return {};
    const xkb_keysym_t plain = symbolAt(d->keymap, d->state, evdevCode + kX11KeycodeOffset, 0);
    return plain == XKB_KEY_NoSymbol ? QString() : nameOf(plain);
}
