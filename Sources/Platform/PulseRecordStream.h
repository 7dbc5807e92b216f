#pragma once

#include "AudioRecordStream.h"

#include <QPointer>

struct pa_stream;
class PulseAudioBackend;

// A PulseAudio record stream; created by PulseAudioBackend::openRecordStream().
class PulseRecordStream : public AudioRecordStream
{
    Q_OBJECT
public:
    PulseRecordStream(PulseAudioBackend *backend, DataHandler handler);
    ~PulseRecordStream() override;

    QString sourceName() const override;
    quint32 sourceIndex() const override;
    AudioSampleFormat format() const override { return m_format; }
    bool moveToSource(const QString &sourceName, AudioBackendError *error = nullptr) override;

private:
    friend class PulseAudioBackend;

    // Connects to the source and waits until the stream runs; main loop locked.
    bool connectLocked(const QString &sourceName, const QString &streamName, AudioBackendError *error);
    // Drops the server stream; main loop locked. Afterwards no callback runs.
    void releaseLocked();

    static void stateCallback(pa_stream *stream, void *userdata);
    static void readCallback(pa_stream *stream, size_t bytes, void *userdata);
    static void movedCallback(pa_stream *stream, void *userdata);

    QPointer<PulseAudioBackend> m_backend;
    DataHandler m_handler;
    pa_stream *m_stream = nullptr;
    AudioSampleFormat m_format;
    bool m_ready = false; // loop thread, under the lock
};
