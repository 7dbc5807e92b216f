#pragma once

#include "AudioRecordStream.h"

#include <QPointer>

#include <chrono>
#include <optional>

struct pa_operation;
struct pa_stream;
class PulseAudioBackend;
class QTimer;

// A PulseAudio record stream; created by PulseAudioBackend::openRecordStream().
// It opens and moves on the audio client's thread; the outcome comes back to
// the thread that owns it as signals.
class PulseRecordStream : public AudioRecordStream
{
    Q_OBJECT
public:
    PulseRecordStream(PulseAudioBackend *backend, DataHandler handler, const QString &sourceName);
    ~PulseRecordStream() override;

    bool isOpening() const override { return m_opening; }
    AudioBackendError openError() const override { return m_openError; }
    QString sourceName() const override;
    quint32 sourceIndex() const override;
    AudioSampleFormat format() const override;
    bool moveToSource(const QString &sourceName, AudioBackendError *error = nullptr) override;

private:
    friend class PulseAudioBackend;

    // Asks the server for the stream; main loop locked. The answer comes
    // later, and counts as none once `timeout` has passed.
    bool connectLocked(const QString &streamName, std::chrono::milliseconds timeout, AudioBackendError *error);
    // Drops the server stream; main loop locked. Afterwards no callback runs.
    void releaseLocked();
    // The connection it belonged to is gone (main thread).
    void connectionGone();
    // Opening ended: running, or failed for `failure` (main thread).
    void endOpening(std::optional<AudioBackendError> failure);
    // Hands a piece of news to the owner's thread, dropped if the stream is gone by then.
    void post(std::function<void()> news);

    static void stateCallback(pa_stream *stream, void *userdata);
    // A stream released while the server was still making it.
    static void finishAbandoned(pa_stream *stream, void *);
    static void readCallback(pa_stream *stream, size_t bytes, void *userdata);
    static void movedCallback(pa_stream *stream, void *userdata);

    QPointer<PulseAudioBackend> m_backend;
    DataHandler m_handler;
    const QString m_requestedSource;
    QTimer *m_openTimer = nullptr;
    // Main thread.
    bool m_opening = true;
    AudioBackendError m_openError;
    // Loop thread, under the lock.
    pa_stream *m_stream = nullptr;
    pa_operation *m_move = nullptr;
    QString m_moveTarget;
    AudioSampleFormat m_format;
    bool m_ready = false;
};
