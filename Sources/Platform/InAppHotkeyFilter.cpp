#include "InAppHotkeyFilter.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

InAppHotkeyFilter::InAppHotkeyFilter(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installNativeEventFilter(this);
}

InAppHotkeyFilter::~InAppHotkeyFilter()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

std::optional<InAppHotkeyFilter::Key> InAppHotkeyFilter::keyOf(const void *xcbEvent)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(xcbEvent);
    // The high bit marks an event another client sent.
    const quint8 type = event->response_type;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return std::nullopt;
    const auto *keyEvent = static_cast<const xcb_key_press_event_t *>(xcbEvent);
    Key key;
    key.press = type == XCB_KEY_PRESS;
    key.keycode = keyEvent->detail;
    key.state = keyEvent->state;
    key.time = keyEvent->time;
    return key;
}

bool InAppHotkeyFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result)
    if (eventType != "xcb_generic_event_t")
        return false;
    const std::optional<Key> key = keyOf(message);
    return key && m_handler(*key);
}
