#pragma once

#include "InAppHotkeyFilter.h"
#include "XkbKeyboardState.h"

#include <optional>

struct xcb_connection_t;

// The keyboard as the X server reads it, before any client's grab: XInput 2
// raw key events on the root window reach every client that asked for them,
// whoever holds the keyboard (a window manager moving a window, another
// toolkit's drop-down list). Raw events carry no modifier state; it comes
// from the server's own keyboard state (XkbKeyboardState), in step with the
// events. Of the keys nothing is kept: each event is handed on once, as the
// server's key position and time, and forgotten. The events are asked for
// only while something needs them.
class XInputRawKeys
{
public:
    XInputRawKeys(xcb_connection_t *connection, quint32 root);

    // Whether the server offers raw key events (XInput 2.1 or later) and its
    // keyboard state.
    bool isAvailable() const { return m_available; }

    // Asks for the raw key events of every keyboard, and the keyboard's
    // state, or stops them.
    void setListening(bool listening);
    bool isListening() const { return m_listening; }

    // For an event of the connection: the key of a raw key event, with the
    // modifier state in force when it came (as a core key event has it
    // during a grab); none for any other event. A report of the keyboard's
    // state is taken in on the way.
    std::optional<InAppHotkeyFilter::Key> keyOf(const void *xcbEvent);

    // Raw key events read so far.
    int keyEventsRead() const { return m_keyEventsRead; }

private:
    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint8 m_opcode = 0;
    bool m_available = false;
    bool m_listening = false;
    XkbKeyboardState m_keyboard;
    int m_keyEventsRead = 0;
};
