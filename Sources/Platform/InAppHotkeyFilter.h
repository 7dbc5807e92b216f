#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>
#include <optional>

// The global hot keys as they reach the app's own X connection. A passive
// grab on the root window fires only while no client holds the keyboard, and
// the app's own pop-ups (a menu, a drop-down list) hold it while they are
// open: a hot key pressed then arrives as a key event of the app, which the
// pop-up would take. The events are read as the X server sent them, before
// the toolkit looks for the window they are addressed to: a pop-up that is
// closing may be gone by the time its key arrives, and the toolkit drops a
// key for a window it no longer has. Events the handler uses reach no widget.
class InAppHotkeyFilter : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // One key event as the X server reported it.
    struct Key
    {
        bool press = true;
        // The server's key code (the key's position) and modifier state.
        quint8 keycode = 0;
        quint16 state = 0;
        quint32 time = 0;
    };
    // True when the key belongs to the handler: a press it used, a repeat of
    // one, or the release that ends one.
    using Handler = std::function<bool(const Key &key)>;

    explicit InAppHotkeyFilter(Handler handler, QObject *parent = nullptr);
    ~InAppHotkeyFilter() override;

    // The key of an xcb event, when it is a key event the server made (not
    // one another client sent: a grab never fires for those either).
    static std::optional<Key> keyOf(const void *xcbEvent);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    Handler m_handler;
};
