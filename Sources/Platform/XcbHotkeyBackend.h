#pragma once

#include "GlobalHotkeyBackend.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

class QSocketNotifier;
struct xcb_connection_t;

// Global hot keys as passive key grabs on the X root window, over a
// connection of its own (the toolkit's connection stays untouched). A key
// counts as bound only when it is grabbed with every Caps Lock and Num Lock
// state, so it works whatever lock is on. Key auto-repeat is filtered out: a
// key held down is reported once.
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

private:
    void readEvents();
    void handleEvent(const void *event);
    quint16 numLockMask() const;
    void ungrab(quint8 keycode);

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
    int m_swallowedRepeats = 0;
};
