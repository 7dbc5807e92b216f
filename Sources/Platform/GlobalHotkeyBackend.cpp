#include "GlobalHotkeyBackend.h"

#include "DisplaySession.h"
#include "PortalHotkeyBackend.h"
#include "XcbHotkeyBackend.h"

GlobalHotkeyBackend::GlobalHotkeyBackend(QObject *parent)
    : QObject(parent)
{
}

GlobalHotkeyBackend::~GlobalHotkeyBackend() = default;

std::unique_ptr<GlobalHotkeyBackend> GlobalHotkeyBackend::forCurrentSession()
{
    // An X grab in a Wayland session only reaches X clients' keys: it would
    // never fire while the user is in a native window, so it is not tried.
    if (DisplaySession::isWaylandSession())
        return std::make_unique<PortalHotkeyBackend>(QDBusConnection::sessionBus());
    return std::make_unique<XcbHotkeyBackend>();
}
