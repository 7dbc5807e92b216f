#pragma once

#include <QtGlobal>

struct xcb_connection_t;

// The keyboard's modifiers as the X server's XKB has them: the modifier keys
// held down and the ones StickyKeys latched or locked. The server reports
// each change to every client that asks, whoever holds the keyboard, in
// order with its key events, and each report carries the whole state: what
// is read here is the server's state at the moment of the next key event on
// the connection, never a tally of key events that a grab may keep away.
class XkbKeyboardState
{
public:
    explicit XkbKeyboardState(xcb_connection_t *connection);

    // Whether the server offers XKB.
    bool isAvailable() const { return m_available; }

    // Asks for the reports and reads the state as it is now, or stops them.
    void setFollowing(bool following);
    bool isFollowing() const { return m_following; }

    // Takes in an event when it is one of the server's state reports; true then.
    bool take(const void *xcbEvent);

    // The modifier state that a key pressed now would carry during a grab
    // (the state the server matches key grabs against): held, latched and
    // locked modifiers alike.
    quint16 modifiers() const { return m_modifiers; }

private:
    xcb_connection_t *m_connection = nullptr;
    quint8 m_firstEvent = 0;
    bool m_available = false;
    bool m_following = false;
    quint16 m_modifiers = 0;
};
