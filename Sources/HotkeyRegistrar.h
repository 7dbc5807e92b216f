#pragma once

#include "HotkeyActions.h"

#include <QSet>

#include <functional>

// The global hot keys as the shell uses them. Presses reach the actions on
// the main thread. Registration never fails as a whole: the ids of the keys
// that could not be bound are reported afterwards (and HotkeyReach says where
// each key works, and what the user is told).
class HotkeyRegistrar
{
public:
    // The id of the panic hide (Ctrl+Alt+E); the shell warns when it is missing.
    static constexpr int PanicHotkeyId = 10;

    virtual ~HotkeyRegistrar() = default;

    virtual void registerHotkeys(const HotkeyActions &actions) = 0;
    virtual QSet<int> registrationFailures() const = 0;
    // Unbinds every key, also when some never registered.
    virtual void unregisterHotkeys() = 0;
    // Called whenever the failures change after a registration returned (a
    // desktop that answers late, or changes its bindings later).
    virtual void setOnFailuresChanged(std::function<void()> handler) { Q_UNUSED(handler); }
    // The ids among the failures that the desktop binds for no app (as
    // opposed to keys another program holds).
    virtual QSet<int> unsupportedIds() const { return {}; }
    // True while the desktop has not answered the registration yet.
    virtual bool isPending() const { return false; }
};
