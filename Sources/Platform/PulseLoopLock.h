#pragma once

struct pa_threaded_mainloop;

// Holds the lock of the audio client's loop for a scope; a null loop (no
// connection) is held by nobody.
class PulseLoopLock
{
public:
    explicit PulseLoopLock(pa_threaded_mainloop *loop);
    ~PulseLoopLock();
    PulseLoopLock(const PulseLoopLock &) = delete;
    PulseLoopLock &operator=(const PulseLoopLock &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};
