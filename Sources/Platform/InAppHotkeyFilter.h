#pragma once

#include <QObject>

#include <functional>

// The global hot keys as they reach the app's own windows. A passive grab on
// the root window fires only while no client holds the keyboard, and the
// app's own pop-ups (a menu, a drop-down list) hold it while they are open:
// a hot key pressed then arrives as an ordinary key event of the app, which
// the pop-up would take. Installed on the application, this filter hands
// every key event to its handler before any widget sees it, and drops the
// ones the handler used, shortcut lookup included.
class InAppHotkeyFilter : public QObject
{
    Q_OBJECT

public:
    // One key event as the X server reported it.
    struct Key
    {
        enum class Kind {
            Press,
            Release,
            // Asked before a press is delivered: would the press be used?
            // Nothing runs.
            Probe,
        };
        Kind kind = Kind::Press;
        // The server's key code (the key's position) and modifier state.
        quint8 keycode = 0;
        quint16 state = 0;
        quint32 time = 0;
        // One of a held key's repeats.
        bool autoRepeat = false;
    };
    // True when the key belongs to the handler: a press (or its probe) it
    // used, a repeat of one, or a release it wants kept from the widgets.
    using Handler = std::function<bool(const Key &key)>;

    explicit InAppHotkeyFilter(Handler handler, QObject *parent = nullptr);
    ~InAppHotkeyFilter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Handler m_handler;
};
