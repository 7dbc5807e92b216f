#pragma once

#include <functional>

// Runs blocking work (a D-Bus round trip, a keyring unlock prompt) so that the
// UI does not freeze while it waits. Called on the application's main thread,
// the work runs on a worker thread while the main thread keeps processing
// events, except user input, which stays queued until the work is done; so
// windows repaint and timers fire, but no click can start a second action in
// the middle of the first. Called anywhere else, the work simply runs in place.
// Returns when the work is done; whatever the work throws is rethrown here.
class BackgroundCall
{
public:
    static void run(const std::function<void()> &work);
};
