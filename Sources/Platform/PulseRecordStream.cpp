#include "PulseRecordStream.h"

#include "PulseAudioBackend.h"

#include <pulse/pulseaudio.h>

#include <chrono>

namespace {

// Blocks of about 100 ms: without an explicit fragment size the server hands
// record data over in lumps of about 2 s.
constexpr pa_usec_t kFragmentUsec = 100 * PA_USEC_PER_MSEC;

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

PulseRecordStream::PulseRecordStream(PulseAudioBackend *backend, DataHandler handler)
    : m_backend(backend)
    , m_handler(std::move(handler))
{
}

PulseRecordStream::~PulseRecordStream()
{
    if (m_backend) {
        if (m_backend->m_mainloop) {
            pa_threaded_mainloop_lock(m_backend->m_mainloop);
            releaseLocked();
            pa_threaded_mainloop_unlock(m_backend->m_mainloop);
        }
        m_backend->forgetStream(this);
    }
}

void PulseRecordStream::releaseLocked()
{
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    m_ready = false;
}

bool PulseRecordStream::connectLocked(const QString &sourceName, const QString &streamName, AudioBackendError *error)
{
    PulseAudioBackend *backend = m_backend.data();
    const pa_sample_spec wanted{PA_SAMPLE_FLOAT32NE, 24000, 1};
    const QByteArray name = streamName.toUtf8();
    m_stream = pa_stream_new(backend->m_context, name.constData(), &wanted, nullptr);
    if (!m_stream) {
        if (error)
            *error = backend->errorLocked(QStringLiteral("Cannot create a record stream"));
        return false;
    }
    pa_stream_set_state_callback(m_stream, stateCallback, this);
    pa_stream_set_read_callback(m_stream, readCallback, this);
    pa_stream_set_moved_callback(m_stream, movedCallback, this);

    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentUsec, &wanted));
    const QByteArray source = sourceName.toUtf8();
    if (pa_stream_connect_record(m_stream, source.isEmpty() ? nullptr : source.constData(), &attr,
                                 PA_STREAM_ADJUST_LATENCY)
        < 0) {
        if (error)
            *error = backend->errorLocked(QStringLiteral("Cannot record from \"%1\"").arg(sourceName));
        return false;
    }
    const bool ready = backend->waitLocked([this] {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!ready || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        if (error)
            *error = backend->errorLocked(QStringLiteral("Cannot record from \"%1\"").arg(sourceName));
        return false;
    }
    const pa_sample_spec *sampleSpec = pa_stream_get_sample_spec(m_stream);
    if (sampleSpec->format == PA_SAMPLE_FLOAT32NE)
        m_format = {AudioSampleEncoding::Float32, static_cast<int>(sampleSpec->rate), sampleSpec->channels};
    else if (sampleSpec->format == PA_SAMPLE_S16NE)
        m_format = {AudioSampleEncoding::Int16, static_cast<int>(sampleSpec->rate), sampleSpec->channels};
    else {
        if (error)
            *error = {AudioBackendError::Kind::Other,
                      QStringLiteral("Unsupported sample format from \"%1\"").arg(sourceName)};
        return false;
    }
    m_ready = true;
    return true;
}

QString PulseRecordStream::sourceName() const
{
    if (!m_backend || !m_backend->m_mainloop)
        return {};
    pa_threaded_mainloop_lock(m_backend->m_mainloop);
    const char *name = m_stream && m_ready ? pa_stream_get_device_name(m_stream) : nullptr;
    const QString result = name ? QString::fromUtf8(name) : QString();
    pa_threaded_mainloop_unlock(m_backend->m_mainloop);
    return result;
}

quint32 PulseRecordStream::sourceIndex() const
{
    if (!m_backend || !m_backend->m_mainloop)
        return PA_INVALID_INDEX;
    pa_threaded_mainloop_lock(m_backend->m_mainloop);
    const quint32 index = m_stream && m_ready ? pa_stream_get_device_index(m_stream) : PA_INVALID_INDEX;
    pa_threaded_mainloop_unlock(m_backend->m_mainloop);
    return index;
}

bool PulseRecordStream::moveToSource(const QString &sourceName, AudioBackendError *error)
{
    PulseAudioBackend *backend = m_backend.data();
    if (!backend || !backend->m_mainloop) {
        if (error)
            *error = {AudioBackendError::Kind::ServerUnavailable, QStringLiteral("Not connected to the audio server")};
        return false;
    }
    struct Move
    {
        pa_threaded_mainloop *loop;
        bool done = false;
        bool success = false;
    } move{backend->m_mainloop};
    pa_threaded_mainloop_lock(backend->m_mainloop);
    bool ok = false;
    if (m_stream && m_ready) {
        const QByteArray name = sourceName.toUtf8();
        pa_operation *op = pa_context_move_source_output_by_name(
            backend->m_context, pa_stream_get_index(m_stream), name.constData(),
            [](pa_context *, int success, void *userdata) {
                auto *move = static_cast<Move *>(userdata);
                move->done = true;
                move->success = success != 0;
                pa_threaded_mainloop_signal(move->loop, 0);
            },
            &move);
        if (op) {
            if (!backend->waitLocked([&move] { return move.done; }))
                pa_operation_cancel(op);
            pa_operation_unref(op);
        }
        ok = move.success;
    }
    if (!ok && error)
        *error = backend->errorLocked(QStringLiteral("Cannot move the recording to \"%1\"").arg(sourceName));
    pa_threaded_mainloop_unlock(backend->m_mainloop);
    return ok;
}

void PulseRecordStream::stateCallback(pa_stream *stream, void *userdata)
{
    auto *self = static_cast<PulseRecordStream *>(userdata);
    PulseAudioBackend *backend = self->m_backend.data();
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && self->m_ready) {
        self->m_ready = false;
        const int code = pa_context_errno(pa_stream_get_context(stream));
        const QString reason = state == PA_STREAM_TERMINATED || code == PA_OK
            ? QStringLiteral("The recording was ended by the audio server")
            : QString::fromUtf8(pa_strerror(code));
        QMetaObject::invokeMethod(self, [self, reason] { Q_EMIT self->failed(reason); }, Qt::QueuedConnection);
    }
    if (backend)
        pa_threaded_mainloop_signal(backend->m_mainloop, 0);
}

void PulseRecordStream::readCallback(pa_stream *stream, size_t, void *userdata)
{
    auto *self = static_cast<PulseRecordStream *>(userdata);
    const std::size_t frameBytes = self->m_format.bytesPerFrame();
    while (pa_stream_readable_size(stream) > 0) {
        const void *data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // A hole (no data) is skipped; the next block follows on.
        if (data && frameBytes > 0 && self->m_ready && self->m_handler) {
            AudioChunk chunk;
            chunk.data = data;
            chunk.frames = bytes / frameBytes;
            chunk.format = self->m_format;
            chunk.timestampSeconds = steadySeconds() - static_cast<double>(chunk.frames) / self->m_format.sampleRate;
            self->m_handler(chunk);
        }
        pa_stream_drop(stream);
    }
}

void PulseRecordStream::movedCallback(pa_stream *stream, void *userdata)
{
    auto *self = static_cast<PulseRecordStream *>(userdata);
    const char *name = pa_stream_get_device_name(stream);
    const QString source = name ? QString::fromUtf8(name) : QString();
    QMetaObject::invokeMethod(self, [self, source] { Q_EMIT self->moved(source); }, Qt::QueuedConnection);
}
