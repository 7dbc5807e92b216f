#pragma once

#include "InAppHotkeyFilter.h"

#include <QHash>

#include <optional>

struct xcb_connection_t;

// The keyboard as the X server reads it, before any client's grab: XInput 2
// raw key events on the root window reach every client that asked for them,
// whoever holds the keyboard (a window manager moving a window, another
// toolkit's drop-down list). Raw events carry no modifier state, so the
// modifier keys' own presses and releases are followed here; of the other
// keys nothing is kept: each event is handed on once, as the server's key
// position and time, and forgotten.
class XInputRawKeys
{
public:
    // Asks for the raw key events of every keyboard on this connection's root
    // window. isActive() says whether the server offers them.
    XInputRawKeys(xcb_connection_t *connection, quint32 root);

    bool isActive() const { return m_active; }

    // Reads which keys are modifiers and which of them are down now. Called
    // when keys are bound and whenever the server's key mapping changes.
    void readModifiers();

    // The key of a raw key event, with the modifier state that was in force
    // when it came (as a core key event has it); none for any other event.
    std::optional<InAppHotkeyFilter::Key> keyOf(const void *xcbEvent);

private:
    quint16 modifierState() const;

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint8 m_opcode = 0;
    bool m_active = false;
    // Modifier key codes and their modifier bit, and the modifier keys down now.
    QHash<quint8, quint16> m_modifierOf;
    QHash<quint8, quint16> m_modifiersDown;
};
