#pragma once

#include "HotkeyActions.h"

#include <QSet>

// The global hot keys as the shell uses them. Presses reach the actions on
// the main thread. Registration never fails as a whole: the ids of the keys
// that could not be bound are reported afterwards.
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
};
