#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>

struct pa_context;
struct pa_mainloop_api;
struct pa_threaded_mainloop;
struct pa_time_event;
struct timeval;

// Waits for a PulseAudio server (pipewire-pulse too) to answer at an address:
// a thread of its own tries to connect, again and again with growing pauses
// between the tries, and the first try that gets a ready connection is
// announced. The owner's thread never waits on the server. Owner's thread,
// except where noted.
class PulseServerWatch : public QObject
{
    Q_OBJECT
public:
    // `server` as PulseAudioBackend takes it (empty: the user's default server).
    explicit PulseServerWatch(const QString &server, QObject *parent = nullptr);
    ~PulseServerWatch() override;

    // How long one try may wait for a server that accepted the connection but
    // does not answer (one that is still starting, or hangs).
    void setAttemptTimeout(std::chrono::milliseconds timeout) { m_attemptTimeout = timeout; }

    // Starts watching (the first try is made at once); nothing when running.
    void start();
    // Stops watching; no announcement of an earlier try comes afterwards.
    void stop();
    bool isRunning() const { return m_loop != nullptr; }

Q_SIGNALS:
    // A try got a ready connection (and closed it again). The watch has
    // stopped by then.
    void serverAnswered();

private:
    // The loop's thread, under its lock.
    void tryNowLocked();
    void dropContextLocked();
    void armTimerLocked(std::chrono::milliseconds delay);

    static void stateCallback(pa_context *context, void *userdata);
    static void timerCallback(pa_mainloop_api *api, pa_time_event *event, const struct timeval *, void *userdata);

    QString m_server;
    std::chrono::milliseconds m_attemptTimeout{3000};
    pa_threaded_mainloop *m_loop = nullptr;
    // Touched on the loop's thread, under its lock.
    pa_context *m_context = nullptr;
    pa_time_event *m_timer = nullptr;
    std::chrono::milliseconds m_pause{0};
    bool m_answered = false;
    // Bumped per start, so the news of an earlier watch is dropped.
    std::atomic<int> m_generation{0};
};
