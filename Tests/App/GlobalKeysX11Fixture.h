#pragma once

#include "ShellX11Fixture.h"

#include <functional>

class XcbHotkeyBackend;

// The app with its real global keys on the test's display, pressed with
// xdotool and read back with xwininfo. Skips where either tool is missing.
class GlobalKeysX11Fixture : public ShellX11Fixture
{
protected:
    void SetUp() override;

    // Builds and launches the app with the X key backend; `configure` may
    // change the other options first.
    AppDelegate &launchWithGlobalKeys(const std::function<void(AppDelegate::Options &)> &configure = {});

    // The app's key backend, once launched.
    XcbHotkeyBackend *m_keys = nullptr;
};
