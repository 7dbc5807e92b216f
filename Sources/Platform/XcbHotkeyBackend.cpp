#include "XcbHotkeyBackend.h"

#include "XInputRawKeys.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <fcntl.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr quint32 kNumLockKeysym = 0xff7f; // XK_Num_Lock
constexpr quint16 kHotkeyModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
// How often a hot key held in the app is looked at until it is up.
constexpr std::chrono::milliseconds kReleaseWatchInterval(40);

// Whether the toolkit's windows are on this display, so that the app's key
// events name the same keys as the grabs.
bool toolkitUsesDisplay(const QByteArray &displayName)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    return displayName.isEmpty() || displayName == qgetenv("DISPLAY");
}

} // namespace

XcbHotkeyBackend::XcbHotkeyBackend(const QByteArray &displayName, QObject *parent)
    : GlobalHotkeyBackend(parent)
{
    int screenNumber = 0;
    m_connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    // The descriptor must not leak into a program this process executes.
    const int fd = xcb_get_file_descriptor(m_connection);
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);

    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    m_minKeycode = setup->min_keycode;
    m_maxKeycode = setup->max_keycode;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    m_rawKeys = std::make_unique<XInputRawKeys>(m_connection, m_root);

    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XcbHotkeyBackend::readEvents);

    if (toolkitUsesDisplay(displayName)) {
        m_appKeys = new InAppHotkeyFilter([this](const InAppHotkeyFilter::Key &key) { return handleKey(key, Source::App); }, this);
        m_releaseWatch = new QTimer(this);
        m_releaseWatch->setInterval(kReleaseWatchInterval);
        connect(m_releaseWatch, &QTimer::timeout, this, &XcbHotkeyBackend::forgetReleasedAppKeys);
    }
}

XcbHotkeyBackend::~XcbHotkeyBackend()
{
    unbindAll();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool XcbHotkeyBackend::readsRawKeys() const
{
    return m_rawKeys && m_rawKeys->isListening();
}

int XcbHotkeyBackend::rawKeyEventsRead() const
{
    return m_rawKeys ? m_rawKeys->keyEventsRead() : 0;
}

bool XcbHotkeyBackend::isConnected() const
{
    return m_connection && !xcb_connection_has_error(m_connection);
}

GlobalHotkeyBackend::Failures XcbHotkeyBackend::failures() const
{
    return m_failures;
}

quint16 XcbHotkeyBackend::numLockMask() const
{
    // Num Lock is whichever modifier the server maps the Num Lock key to
    // (Mod2 on nearly every keymap).
    quint16 mask = 0;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
    xcb_keycode_t *numLockCodes = symbols ? xcb_key_symbols_get_keycode(symbols, kNumLockKeysym) : nullptr;
    xcb_get_modifier_mapping_reply_t *mapping =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (numLockCodes && mapping) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
            for (int i = 0; i < perModifier && !mask; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                for (const xcb_keycode_t *numLock = numLockCodes; code && *numLock != XCB_NO_SYMBOL; ++numLock) {
                    if (*numLock == code) {
                        mask = quint16(1u << modifier);
                        break;
                    }
                }
            }
        }
    }
    std::free(mapping);
    std::free(numLockCodes);
    if (symbols)
        xcb_key_symbols_free(symbols);
    return mask ? mask : quint16(XCB_MOD_MASK_2);
}

void XcbHotkeyBackend::ungrab(quint8 keycode)
{
    for (quint16 lock : m_lockMasks)
        xcb_ungrab_key(m_connection, keycode, m_root, kHotkeyModifiers | lock);
}

void XcbHotkeyBackend::bind(const QList<HotkeyBinding> &bindings)
{
    releaseKeys();
    m_failures.clear();
    if (!isConnected()) {
        for (const HotkeyBinding &binding : bindings)
            m_failures.insert(binding.id, Failure::Unsupported);
        return;
    }

    const quint16 numLock = numLockMask();
    m_lockMasks[0] = 0;
    m_lockMasks[1] = XCB_MOD_MASK_LOCK;
    m_lockMasks[2] = numLock;
    m_lockMasks[3] = XCB_MOD_MASK_LOCK | numLock;

    // Every grab is sent first and checked afterwards, so the whole table
    // costs one round trip.
    struct Pending
    {
        HotkeyBinding binding;
        quint8 keycode;
        std::vector<xcb_void_cookie_t> cookies;
    };
    std::vector<Pending> pending;
    for (const HotkeyBinding &binding : bindings) {
        const quint32 keycode = binding.x11Keycode();
        if (keycode < m_minKeycode || keycode > m_maxKeycode || m_grabbed.contains(quint8(keycode))) {
            m_failures.insert(binding.id, Failure::Unsupported);
            continue;
        }
        Pending item{binding, quint8(keycode), {}};
        for (quint16 lock : m_lockMasks) {
            item.cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, kHotkeyModifiers | lock,
                                                        item.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        m_grabbed.insert(item.keycode, binding.id);
        pending.push_back(std::move(item));
    }
    for (const Pending &item : pending) {
        std::optional<Failure> failure;
        for (const xcb_void_cookie_t &cookie : item.cookies) {
            if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
                // BadAccess: another client holds the combination.
                const Failure reason = error->error_code == XCB_ACCESS ? Failure::Taken : Failure::Unsupported;
                if (!failure || reason == Failure::Taken)
                    failure = reason;
                std::free(error);
            }
        }
        if (failure) {
            // A key that works only with some lock states does not count:
            // the variants that did succeed are given back.
            ungrab(item.keycode);
            m_grabbed.remove(item.keycode);
            m_failures.insert(item.binding.id, *failure);
        }
    }
    // The keyboard is heard only while a key of ours is bound.
    m_rawKeys->setListening(!m_grabbed.isEmpty());
    xcb_flush(m_connection);
    // Checking the grabs read from the socket: events that came with the
    // replies wait in the connection's queue, not on the socket.
    QMetaObject::invokeMethod(this, &XcbHotkeyBackend::readEvents, Qt::QueuedConnection);
}

void XcbHotkeyBackend::unbindAll()
{
    releaseKeys();
    if (isConnected())
        m_rawKeys->setListening(false);
}

void XcbHotkeyBackend::releaseKeys()
{
    if (!isConnected()) {
        m_grabbed.clear();
        return;
    }
    for (auto it = m_grabbed.constBegin(); it != m_grabbed.constEnd(); ++it)
        ungrab(it.key());
    m_grabbed.clear();
    m_down.clear();
    m_lastRelease.clear();
    m_lastPress.clear();
    m_heldInApp.clear();
    if (m_releaseWatch)
        m_releaseWatch->stop();
    xcb_flush(m_connection);
}

void XcbHotkeyBackend::readEvents()
{
    if (!m_connection)
        return;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        handleEvent(event);
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection) && m_notifier)
        m_notifier->setEnabled(false);
}

void XcbHotkeyBackend::handleEvent(const void *raw)
{
    // While a key is bound every key of the keyboard comes here as a raw
    // event, and while a grab is active as a key event too: only a bound key
    // with exactly Ctrl+Alt (locks aside) counts, every other key is dropped
    // as it is read.
    if (const std::optional<InAppHotkeyFilter::Key> key = m_rawKeys->keyOf(raw)) {
        handleKey(*key, Source::Raw);
        return;
    }
    if (const std::optional<InAppHotkeyFilter::Key> key = InAppHotkeyFilter::keyOf(raw))
        handleKey(*key, Source::Grab);
}

bool XcbHotkeyBackend::isHotkeyState(quint16 state) const
{
    const quint16 locks = m_lockMasks[3];
    return (state & ~locks & 0xff) == kHotkeyModifiers;
}

bool XcbHotkeyBackend::handleKey(const InAppHotkeyFilter::Key &key, Source source)
{
    const auto bound = m_grabbed.constFind(key.keycode);
    if (bound == m_grabbed.constEnd())
        return false;
    const bool held = m_down.contains(key.keycode);
    const auto sameTime = [&key](const QHash<quint8, quint32> &times) {
        const auto it = times.constFind(key.keycode);
        return it != times.constEnd() && *it == key.time;
    };

    if (!key.press) {
        // Only the release of a press that acted is noted: a plain letter
        // typed in the app shares its key code with a hot key. The same
        // release come another way is used up too.
        if (held) {
            m_down.remove(key.keycode);
            m_heldInApp.remove(key.keycode);
            m_lastRelease.insert(key.keycode, key.time);
            return true;
        }
        return sameTime(m_lastRelease);
    }
    // The press that acted, come another way: the raw event and the key
    // event of one press carry the same server time.
    if (sameTime(m_lastPress))
        return true;
    // X repeats a held key as presses, or as release/press pairs with one
    // time stamp. A held hot key's repeats are used up whatever modifiers are
    // down by now, so none reaches a widget as a typed letter.
    if (held || sameTime(m_lastRelease)) {
        m_down.insert(key.keycode);
        ++m_swallowedRepeats;
        return true;
    }
    if (!isHotkeyState(key.state))
        return false;

    m_down.insert(key.keycode);
    m_lastPress.insert(key.keycode, key.time);
    if (source == Source::App) {
        m_heldInApp.insert(key.keycode);
        m_releaseWatch->start();
    }
    Q_EMIT activated(*bound);
    return true;
}

void XcbHotkeyBackend::forgetReleasedAppKeys()
{
    if (!isConnected() || m_heldInApp.isEmpty()) {
        m_releaseWatch->stop();
        return;
    }
    xcb_query_keymap_reply_t *keymap =
        xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr);
    if (!keymap)
        return;
    for (auto it = m_heldInApp.begin(); it != m_heldInApp.end();) {
        const quint8 keycode = *it;
        if (keymap->keys[keycode / 8] & (1u << (keycode % 8))) {
            ++it;
            continue;
        }
        m_down.remove(keycode);
        it = m_heldInApp.erase(it);
    }
    std::free(keymap);
    if (m_heldInApp.isEmpty())
        m_releaseWatch->stop();
    // Waiting for the reply may have read events off the socket.
    readEvents();
}
