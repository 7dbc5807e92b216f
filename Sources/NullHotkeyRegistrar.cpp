#include "NullHotkeyRegistrar.h"

void NullHotkeyRegistrar::registerHotkeys(const HotkeyActions &actions)
{
    m_actions = actions;
}

QSet<int> NullHotkeyRegistrar::registrationFailures() const
{
    return {};
}

void NullHotkeyRegistrar::unregisterHotkeys()
{
    m_actions = {};
}
