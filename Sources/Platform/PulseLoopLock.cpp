#include "PulseLoopLock.h"

#include <pulse/thread-mainloop.h>

PulseLoopLock::PulseLoopLock(pa_threaded_mainloop *loop)
    : m_loop(loop)
{
    if (m_loop)
        pa_threaded_mainloop_lock(m_loop);
}

PulseLoopLock::~PulseLoopLock()
{
    if (m_loop)
        pa_threaded_mainloop_unlock(m_loop);
}
