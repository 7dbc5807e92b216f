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
};
