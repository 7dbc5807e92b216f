#pragma once

// An Xvfb display for the whole test process, started before the application
// object connects to one and stopped when the process exits. Tests that paint
// or read the whole screen, or hold a window manager, then never share a
// display with tests that run beside them.
namespace ProcessDisplay {

// Starts the server and points $DISPLAY at it; false when Xvfb is missing or
// did not come up ($DISPLAY is then left as it was).
bool start();

// Starts a program that runs until the process exits (a window manager on
// the display); its output goes to $KELVRIN_TEST_WM_LOG or nowhere.
bool startCompanion(const char *program, const char *argument);

} // namespace ProcessDisplay
