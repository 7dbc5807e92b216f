#pragma once

// The "--test" launch: builds the long-lived objects as a normal launch does,
// runs the self-diagnostics and a knowledge lookup, logs the result and
// returns the exit status. Needs no display, no network and no session bus.
class SelfTestRun
{
public:
    SelfTestRun() = delete;

    static bool isRequested(int argc, char **argv);
    static int run();
};
