#pragma once

#include "AudioBackend.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_mainloop_api;
struct pa_time_event;
struct timeval;
class PulseRecordStream;
class PulseServerWatch;

// AudioBackend over the PulseAudio client API (it also serves PipeWire desktops
// through pipewire-pulse). The client runs a threaded main loop: the server's
// callbacks and captured data arrive on that loop's thread; change signals are
// re-emitted on the thread that owns this object. The devices and the defaults
// are kept as the server last told them, refreshed on the loop's thread at
// every change the server announces, so asking for them never waits on the
// server; the change signals follow a refresh. While no server answers
// (none was running, or the connection broke), a watch on a thread of its own
// waits for one, and the backend connects as soon as it answers. A connection
// is made on the loop's thread too: the caller's thread never waits for a
// server that is slow or hangs while it is set up.
class PulseAudioBackend : public AudioBackend
{
    Q_OBJECT
public:
    // `server` is a PulseAudio server string ("unix:/path/native"); empty uses the
    // user's default server (PULSE_SERVER, then the session's socket).
    explicit PulseAudioBackend(const QString &server = {}, QObject *parent = nullptr);
    ~PulseAudioBackend() override;

    // How long one request (or a connection to a server that does not answer)
    // may take before it counts as failed.
    void setOperationTimeout(std::chrono::milliseconds timeout);

    bool ensureConnected(AudioBackendError *error = nullptr) override;
    bool isConnected() const override;
    bool isConnecting() const override { return m_connecting; }
    QList<AudioSourceDescription> sources(AudioBackendError *error = nullptr) override;
    QString defaultSourceName(AudioBackendError *error = nullptr) override;
    std::optional<AudioSinkDescription> defaultSink(AudioBackendError *error = nullptr) override;
    std::unique_ptr<AudioRecordStream> openRecordStream(const QString &sourceName, const QString &streamName,
                                                        AudioRecordStream::DataHandler handler,
                                                        AudioBackendError *error = nullptr) override;

private:
    friend class PulseRecordStream;

    bool contextReadyLocked() const;
    AudioBackendError errorLocked(const QString &what) const;
    void teardown();
    // Asks the server for its defaults, sinks and sources; a refresh asked for
    // while one is under way runs after it. The news is announced once the
    // answers are in, except for the first one, which completes a connection.
    void refreshStateLocked();
    void refreshAnsweredLocked(bool ok);
    // Hands a stream's news (moved, ended) on once a refresh asked for after it
    // is in: what the owner reads about the devices then is as new as the news.
    void postStreamNewsLocked(PulseRecordStream *stream, std::function<void()> news);
    void dropStreamNewsLocked(PulseRecordStream *stream);
    void applyRefreshLocked();
    void post(std::function<void()> emitter);
    void forgetStream(PulseRecordStream *stream);
    void watchForServer(const AudioBackendError &why);
    void handleServerAnswered();
    void beginConnecting(AudioBackendError *error);
    // The loop's thread, under its lock: the connection being made is ready
    // or failed; the news goes to the owner's thread.
    void endConnectingLocked(std::optional<AudioBackendError> failure);
    void finishConnecting(std::optional<AudioBackendError> failure);
    void subscribeLocked();

    static void contextStateCallback(pa_context *context, void *userdata);
    static void connectTimeoutCallback(pa_mainloop_api *api, pa_time_event *event, const struct timeval *,
                                       void *userdata);

    QString m_server;
    std::chrono::milliseconds m_timeout{3000};
    pa_threaded_mainloop *m_mainloop = nullptr;
    pa_context *m_context = nullptr;
    // Touched on the loop's thread, under its lock.
    bool m_wasReady = false;
    bool m_closing = false;
    bool m_stateKnown = false;
    QString m_defaultSink;
    QString m_defaultSource;
    QList<AudioSinkDescription> m_sinks;
    QList<AudioSourceDescription> m_sources;
    // A refresh under way: its answers still to come and what they told.
    int m_refreshAnswersDue = 0;
    bool m_refreshAgain = false;
    bool m_refreshFailed = false;
    QString m_newDefaultSink;
    QString m_newDefaultSource;
    QList<AudioSinkDescription> m_newSinks;
    QList<AudioSourceDescription> m_newSources;
    struct StreamNews
    {
        PulseRecordStream *stream;
        std::function<void()> post;
    };
    // News waiting for the next refresh to be asked, and for the one under way.
    QList<StreamNews> m_newsForNextRefresh;
    QList<StreamNews> m_newsForThisRefresh;
    // Loop's thread, under its lock: a connection is being made, and its time-out.
    bool m_connectPending = false;
    struct pa_time_event *m_connectTimer = nullptr;
    QSet<PulseRecordStream *> m_streams; // main thread
    // Main thread: a connection is being made; why the last one failed, told
    // to the next caller when no watch waits for the server.
    bool m_connecting = false;
    std::optional<AudioBackendError> m_connectFailure;
    PulseServerWatch *m_watch = nullptr;
    // Why no server can be reached, while the watch waits for one.
    AudioBackendError m_unavailable;
    // A lost connection whose connectionLost has not been emitted yet.
    std::atomic<bool> m_lossPending{false};
    // Bumped per connection, so news of an old connection is dropped.
    std::atomic<int> m_generation{0};
};
