#pragma once

#include <functional>

// The toolkit ends the process (exit(1)) the moment it finds its X11
// connection broken, as when the display server goes away at a logout: no
// quit and no teardown follow. The one thing it does first is say so, in a
// warning, while everything still runs whole; that is when the app gets its
// last word. Main thread only.
class X11ConnectionLoss
{
public:
    X11ConnectionLoss() = delete;

    // What to do once the connection is found broken, before the process
    // ends; empty: nothing. Runs at most once.
    static void setLastWords(std::function<void()> lastWords);
};
