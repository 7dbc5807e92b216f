#pragma once

#include "ShellFixture.h"
#include "X11Session.h"

// The whole app on the test process's own X display with a window manager:
// real windows, real keys, and the tools that read what the server sees.
// Skips where there is no display or no window manager.
class ShellX11Fixture : public ShellFixture
{
protected:
    void SetUp() override;

    X11Session m_session;
};
