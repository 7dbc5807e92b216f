#include "InAppHotkeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>

InAppHotkeyFilter::InAppHotkeyFilter(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

InAppHotkeyFilter::~InAppHotkeyFilter()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool InAppHotkeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    // A key event reaches its window first and is then forwarded to the
    // focus widget or the open pop-up: the window's delivery sees it once.
    if (!watched->isWindowType())
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    // Events made up inside the app carry no key position.
    if (keyEvent->nativeScanCode() == 0 || keyEvent->nativeScanCode() > 0xff)
        return false;

    Key key;
    key.keycode = quint8(keyEvent->nativeScanCode());
    key.state = quint16(keyEvent->nativeModifiers());
    key.time = quint32(keyEvent->timestamp());
    key.autoRepeat = keyEvent->isAutoRepeat();

    if (type == QEvent::ShortcutOverride) {
        // Shortcuts are looked up before the press is delivered: a hot key is
        // no menu shortcut (the overlay menu's Panic Hide item shows the same
        // keys), so the press comes through as a key press and runs once.
        key.kind = Key::Kind::Probe;
        if (!m_handler(key))
            return false;
        keyEvent->accept();
        return true;
    }
    key.kind = type == QEvent::KeyPress ? Key::Kind::Press : Key::Kind::Release;
    return m_handler(key);
}
