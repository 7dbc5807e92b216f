#pragma once

// The app's own start, from the command line to the end of its event loop:
// the self-test, the single-instance hand-over, or the app itself. The
// program's entry loads it (see Launch/main.cpp).
class AppEntry
{
public:
    AppEntry() = delete;

    // Everything main() would do; the process's exit status.
    static int run(int argc, char *argv[]);

    // With KELVRIN_HAND_OVER_ONLY set, a start only hands over to an app
    // already running on its data folder, and otherwise (also when the
    // self-test is asked for, which hands over to none) exits with this
    // status, having started nothing: the run command asks so before it
    // starts any service for a new app.
    static constexpr int noneRunningStatus = 3;
};
