#pragma once

#include "HotkeyRegistrar.h"

// Binds nothing; the shell runs with this until a real registrar is plugged in.
class NullHotkeyRegistrar : public HotkeyRegistrar
{
public:
    void registerHotkeys(const HotkeyActions &actions) override;
    QSet<int> registrationFailures() const override;
    void unregisterHotkeys() override;

    const HotkeyActions &actions() const { return m_actions; }

private:
    HotkeyActions m_actions;
};
