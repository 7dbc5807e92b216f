#pragma once

#include <chrono>

// How long quitting may take, from the first request (the menu's Quit, its
// key, a termination request, the event loop ending any other way) to the end
// of the process. Each step of the quit waits at most until its share of the
// bound is spent: a call's minutes, a screen picture the desktop still owes,
// the keyring's last calls. Whatever hangs beyond it (a keyring, a settings
// store, an audio server or a portal that never answers) goes with the
// process: once the bound has passed, a watch thread ends the process with
// the quit's exit status. The bound counts the time the process runs, not
// the time it spends stopped. The call and the settings are written before any
// of those steps, and the store's transactions are committed as they are made.
class QuitDeadline
{
public:
    QuitDeadline() = delete;

    // A few seconds: a user who quits sees every window go at once, and a
    // logout's grace before it kills what is left is longer.
    static constexpr std::chrono::milliseconds bound{5000};

    // Starts the clock and the watch; later calls change nothing.
    static void start();
    static bool isStarted();
    // Time left until the bound, less `reserve` (kept for the steps that come
    // after the one asking); zero when none is left. The whole bound before
    // the clock has started.
    static std::chrono::milliseconds remaining(std::chrono::milliseconds reserve = {});
    // The status the watch ends the process with (0 until set).
    static void setExitStatus(int status);

    // For tests that start the clock in their own process: the watch stands
    // down and the clock is stopped.
    static void resetForTesting();
};
