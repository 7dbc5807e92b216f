#pragma once

#include "GlobalHotkeyBackend.h"
#include "InAppHotkeyFilter.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <memory>

class InAppHotkeyFilter;
class QSocketNotifier;
class XInputRawKeys;
class QTimer;
struct xcb_connection_t;

// Global hot keys as passive key grabs on the X root window, over a
// connection of its own (the toolkit's connection stays untouched). A key
// counts as bound only when it is grabbed with every Caps Lock and Num Lock
// state, so it works whatever lock is on. Key auto-repeat is filtered out: a
// key held down is reported once.
//
// While any client holds the keyboard no passive grab can fire: one of the
// app's own pop-ups, the window manager moving or resizing a window, another
// toolkit's drop-down inside the app. The bound keys are therefore also read
// from the server's raw key events (XInputRawKeys), which no grab holds back,
// with the modifiers of the server's own keyboard state, as a grab takes
// them; and, on the toolkit's own display, from the key events of the app's
// own connection (InAppHotkeyFilter), by key position as the grabs are. One
// press reaches several of these ways with the server's one time stamp: it
// acts once, on whichever comes first, and a key held down stays one press
// whichever way its repeats come.
class XcbHotkeyBackend final : public GlobalHotkeyBackend
{
    Q_OBJECT

public:
    // The display to connect to; the one of $DISPLAY when empty.
    explicit XcbHotkeyBackend(const QByteArray &displayName = {}, QObject *parent = nullptr);
    ~XcbHotkeyBackend() override;

    void bind(const QList<HotkeyBinding> &bindings) override;
    void unbindAll() override;
    Failures failures() const override;

    // Whether the connection to the X server is up.
    bool isConnected() const;
    // Key-repeat presses swallowed so far (a held key's repeats).
    int swallowedRepeats() const { return m_swallowedRepeats; }
    // Whether the app's own key events are watched (the toolkit shows its
    // windows on this display).
    bool watchesAppKeys() const { return m_appKeys != nullptr; }
    // Whether the server's raw key events are read now: only while a key is
    // bound, and where the server offers them (XInput 2.1 or later).
    bool readsRawKeys() const;
    // Raw key events read so far.
    int rawKeyEventsRead() const;

private:
    void readEvents();
    void handleEvent(const void *event);
    quint16 numLockMask() const;
    void ungrab(quint8 keycode);
    // Lets go of every key grab and forgets the keys' presses.
    void releaseKeys();
    bool isHotkeyState(quint16 state) const;
    enum class Source { Grab, App, Raw };
    // True when the key was used: a hot key's press, repeat or release.
    bool handleKey(const InAppHotkeyFilter::Key &key, Source source);
    void forgetReleasedAppKeys();

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint8 m_minKeycode = 0;
    quint8 m_maxKeycode = 0;
    QSocketNotifier *m_notifier = nullptr;
    quint16 m_lockMasks[4] = {};

    // Keycode to hot-key id of the keys grabbed now.
    QHash<quint8, quint32> m_grabbed;
    Failures m_failures;
    // Keys down now, and the time each key was last released: X repeats a
    // held key as release/press pairs with one time stamp.
    QSet<quint8> m_down;
    QHash<quint8, quint32> m_lastRelease;
    // The time of the last press that acted, by key: the same press seen again
    // on another way in.
    QHash<quint8, quint32> m_lastPress;
    int m_swallowedRepeats = 0;

    std::unique_ptr<XInputRawKeys> m_rawKeys;
    InAppHotkeyFilter *m_appKeys = nullptr;
    // Hot keys pressed in the app and still held. Their release may go to
    // another client (the panic hide closed the pop-up and hid every window),
    // so the keyboard is read until they are up; meanwhile a repeat that a
    // grab catches is no new press.
    QSet<quint8> m_heldInApp;
    QTimer *m_releaseWatch = nullptr;
};
