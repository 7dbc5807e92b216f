#include "PulseServerWatch.h"

#include <QMetaObject>

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace {

// Pauses after a try that found no server: short at first (a restarting
// server is usually back within a fraction of a second), then at most this
// long, so an absent server costs a few system calls a second on this thread.
constexpr std::chrono::milliseconds kFirstPause{100};
constexpr std::chrono::milliseconds kLongestPause{1000};

} // namespace

PulseServerWatch::PulseServerWatch(const QString &server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
}

PulseServerWatch::~PulseServerWatch()
{
    stop();
}

void PulseServerWatch::start()
{
    if (m_loop)
        return;
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return;
    pa_threaded_mainloop_set_name(m_loop, "kelvrin-audio-watch");
    m_answered = false;
    m_pause = kFirstPause;
    // The loop's thread does not run yet: no lock needed for the first try.
    tryNowLocked();
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        dropContextLocked();
        if (m_timer) {
            pa_threaded_mainloop_get_api(m_loop)->time_free(m_timer);
            m_timer = nullptr;
        }
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

void PulseServerWatch::stop()
{
    if (!m_loop)
        return;
    ++m_generation;
    pa_threaded_mainloop_lock(m_loop);
    if (m_timer) {
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_timer);
        m_timer = nullptr;
    }
    dropContextLocked();
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}

void PulseServerWatch::dropContextLocked()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseServerWatch::armTimerLocked(std::chrono::milliseconds delay)
{
    // Without a context to convert from the monotonic clock, the time is the
    // wall clock's; the pauses are short enough for that.
    struct timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(delay.count()) * PA_USEC_PER_MSEC);
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_loop);
    if (m_timer)
        api->time_restart(m_timer, &when);
    else
        m_timer = api->time_new(api, &when, timerCallback, this);
}

void PulseServerWatch::tryNowLocked()
{
    dropContextLocked();
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Kelvrin");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "com.kelvrin.app");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Kelvrin", props);
    pa_proplist_free(props);
    const QByteArray server = m_server.toUtf8();
    if (!m_context
        || pa_context_connect(m_context, m_server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN,
                              nullptr)
            < 0) {
        dropContextLocked();
        armTimerLocked(m_pause);
        m_pause = std::min(m_pause * 2, kLongestPause);
        return;
    }
    pa_context_set_state_callback(m_context, stateCallback, this);
    // A server that accepted the connection but does not answer is tried anew.
    armTimerLocked(m_attemptTimeout);
}

void PulseServerWatch::stateCallback(pa_context *context, void *userdata)
{
    auto *self = static_cast<PulseServerWatch *>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        self->m_answered = true;
        // The connection is closed from the timer, outside its own callback.
        self->armTimerLocked(std::chrono::milliseconds(0));
        const int generation = self->m_generation;
        QMetaObject::invokeMethod(
            self,
            [self, generation] {
                if (generation != self->m_generation || !self->m_loop)
                    return;
                self->stop();
                Q_EMIT self->serverAnswered();
            },
            Qt::QueuedConnection);
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        // The next try, after a pause, drops this context first.
        self->armTimerLocked(self->m_pause);
        self->m_pause = std::min(self->m_pause * 2, kLongestPause);
    }
}

void PulseServerWatch::timerCallback(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    auto *self = static_cast<PulseServerWatch *>(userdata);
    if (self->m_answered) {
        self->dropContextLocked();
        return;
    }
    // A pause ended, or a try waited too long.
    self->tryNowLocked();
}
