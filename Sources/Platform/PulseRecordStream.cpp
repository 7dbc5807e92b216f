#include "PulseRecordStream.h"

#include "PulseAudioBackend.h"
#include "PulseLoopLock.h"

#include <QTimer>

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

PulseRecordStream::PulseRecordStream(PulseAudioBackend *backend, DataHandler handler, const QString &sourceName)
    : m_backend(backend)
    , m_handler(std::move(handler))
    , m_requestedSource(sourceName)
    , m_openTimer(new QTimer(this))
{
    m_openTimer->setSingleShot(true);
    connect(m_openTimer, &QTimer::timeout, this, [this] {
        endOpening(AudioBackendError{AudioBackendError::Kind::TimedOut,
                                     QStringLiteral("Cannot record from \"%1\": the audio server did not answer")
                                         .arg(m_requestedSource)});
    });
}

PulseRecordStream::~PulseRecordStream()
{
    if (m_backend) {
        if (m_backend->m_mainloop) {
            PulseLoopLock lock(m_backend->m_mainloop);
            releaseLocked();
        }
        m_backend->forgetStream(this);
    }
}

void PulseRecordStream::post(std::function<void()> news)
{
    QMetaObject::invokeMethod(this, std::move(news), Qt::QueuedConnection);
}

void PulseRecordStream::releaseLocked()
{
    if (m_backend)
        m_backend->dropStreamNewsLocked(this);
    if (m_move) {
        pa_operation_cancel(m_move);
        pa_operation_unref(m_move);
        m_move = nullptr;
    }
    if (!m_stream)
        return;
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
    if (pa_stream_get_state(m_stream) == PA_STREAM_CREATING) {
        // The server is still making it and cannot be told to drop it yet:
        // it is dropped as soon as it exists, or the recording would run on
        // unseen. The reference kept here goes once it has ended.
        pa_stream_set_state_callback(m_stream, finishAbandoned, nullptr);
    } else {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    m_stream = nullptr;
    m_ready = false;
}

void PulseRecordStream::finishAbandoned(pa_stream *stream, void *)
{
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        pa_stream_disconnect(stream);
    } else if (!PA_STREAM_IS_GOOD(state)) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
    }
}

bool PulseRecordStream::connectLocked(const QString &streamName, std::chrono::milliseconds timeout,
                                      AudioBackendError *error)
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
    const QByteArray source = m_requestedSource.toUtf8();
    if (pa_stream_connect_record(m_stream, source.isEmpty() ? nullptr : source.constData(), &attr,
                                 PA_STREAM_ADJUST_LATENCY)
        < 0) {
        if (error)
            *error = backend->errorLocked(QStringLiteral("Cannot record from \"%1\"").arg(m_requestedSource));
        return false;
    }
    m_openTimer->start(timeout);
    return true;
}

void PulseRecordStream::connectionGone()
{
    if (m_opening) {
        post([this] {
            endOpening(AudioBackendError{AudioBackendError::Kind::ServerUnavailable,
                                         QStringLiteral("Cannot record from \"%1\": the connection to the audio server "
                                                        "was lost")
                                             .arg(m_requestedSource)});
        });
    }
}

void PulseRecordStream::endOpening(std::optional<AudioBackendError> failure)
{
    if (!m_opening)
        return;
    m_openTimer->stop();
    if (!failure) {
        // News that the stream runs may cross its release.
        PulseLoopLock lock(m_backend ? m_backend->m_mainloop : nullptr);
        if (!m_stream || !m_ready)
            failure = AudioBackendError{AudioBackendError::Kind::ServerUnavailable,
                                        QStringLiteral("Cannot record from \"%1\": the recording ended")
                                            .arg(m_requestedSource)};
    }
    m_opening = false;
    if (failure) {
        m_openError = *failure;
        if (m_backend && m_backend->m_mainloop) {
            PulseLoopLock lock(m_backend->m_mainloop);
            releaseLocked();
        }
        Q_EMIT failed(m_openError.message);
        return;
    }
    Q_EMIT started();
}

QString PulseRecordStream::sourceName() const
{
    if (!m_backend || !m_backend->m_mainloop)
        return {};
    PulseLoopLock lock(m_backend->m_mainloop);
    const char *name = m_stream && m_ready ? pa_stream_get_device_name(m_stream) : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

quint32 PulseRecordStream::sourceIndex() const
{
    if (!m_backend || !m_backend->m_mainloop)
        return PA_INVALID_INDEX;
    PulseLoopLock lock(m_backend->m_mainloop);
    return m_stream && m_ready ? pa_stream_get_device_index(m_stream) : PA_INVALID_INDEX;
}

AudioSampleFormat PulseRecordStream::format() const
{
    if (!m_backend || !m_backend->m_mainloop)
        return m_format;
    PulseLoopLock lock(m_backend->m_mainloop);
    return m_format;
}

bool PulseRecordStream::moveToSource(const QString &sourceName, AudioBackendError *error)
{
    PulseAudioBackend *backend = m_backend.data();
    if (!backend || !backend->m_mainloop) {
        if (error)
            *error = {AudioBackendError::Kind::ServerUnavailable, QStringLiteral("Not connected to the audio server")};
        return false;
    }
    PulseLoopLock lock(backend->m_mainloop);
    if (!m_stream || !m_ready) {
        if (error)
            *error = {AudioBackendError::Kind::Other,
                      QStringLiteral("Cannot move the recording to \"%1\": it is not running").arg(sourceName)};
        return false;
    }
    // The latest request is the one that counts.
    if (m_move) {
        pa_operation_cancel(m_move);
        pa_operation_unref(m_move);
        m_move = nullptr;
    }
    m_moveTarget = sourceName;
    const QByteArray name = sourceName.toUtf8();
    m_move = pa_context_move_source_output_by_name(
        backend->m_context, pa_stream_get_index(m_stream), name.constData(),
        [](pa_context *context, int success, void *userdata) {
            auto *self = static_cast<PulseRecordStream *>(userdata);
            pa_operation_unref(std::exchange(self->m_move, nullptr));
            // A move that worked is told by the server's own news of it
            // (movedCallback), which comes before this answer.
            if (success)
                return;
            const int code = pa_context_errno(context);
            const QString reason = QStringLiteral("Cannot move the recording to \"%1\": %2")
                                       .arg(self->m_moveTarget,
                                            code == PA_OK ? QStringLiteral("refused by the audio server")
                                                          : QString::fromUtf8(pa_strerror(code)));
            self->post([self, reason] { Q_EMIT self->moveFailed(reason); });
        },
        this);
    if (!m_move) {
        if (error)
            *error = backend->errorLocked(QStringLiteral("Cannot move the recording to \"%1\"").arg(sourceName));
        return false;
    }
    return true;
}

void PulseRecordStream::stateCallback(pa_stream *stream, void *userdata)
{
    auto *self = static_cast<PulseRecordStream *>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY && !self->m_ready) {
        const pa_sample_spec *sampleSpec = pa_stream_get_sample_spec(stream);
        if (sampleSpec->format == PA_SAMPLE_FLOAT32NE || sampleSpec->format == PA_SAMPLE_S16NE) {
            self->m_format = {sampleSpec->format == PA_SAMPLE_FLOAT32NE ? AudioSampleEncoding::Float32
                                                                         : AudioSampleEncoding::Int16,
                              static_cast<int>(sampleSpec->rate), sampleSpec->channels};
            self->m_ready = true;
            self->post([self] { self->endOpening(std::nullopt); });
        } else {
            const QString reason = QStringLiteral("Unsupported sample format from \"%1\"").arg(self->m_requestedSource);
            self->post([self, reason] { self->endOpening(AudioBackendError{AudioBackendError::Kind::Other, reason}); });
        }
        return;
    }
    if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED)
        return;
    const int code = pa_context_errno(pa_stream_get_context(stream));
    if (self->m_ready) {
        self->m_ready = false;
        const QString reason = state == PA_STREAM_TERMINATED || code == PA_OK
            ? QStringLiteral("The recording was ended by the audio server")
            : QString::fromUtf8(pa_strerror(code));
        self->m_backend->postStreamNewsLocked(self, [self, reason] {
            self->post([self, reason] {
            if (self->m_opening)
                self->endOpening(AudioBackendError{AudioBackendError::Kind::Other, reason});
            else if (!self->m_openError)
                Q_EMIT self->failed(reason);
            });
        });
        return;
    }
    // It never ran: the source is missing, or the server refused.
    AudioBackendError failure;
    failure.kind = code == PA_ERR_NOENTITY ? AudioBackendError::Kind::NoSuchDevice
        : code == PA_ERR_ACCESS            ? AudioBackendError::Kind::AccessDenied
                                           : AudioBackendError::Kind::Other;
    failure.message = QStringLiteral("Cannot record from \"%1\": %2")
                          .arg(self->m_requestedSource,
                               code == PA_OK ? QStringLiteral("refused by the audio server")
                                             : QString::fromUtf8(pa_strerror(code)));
    self->post([self, failure] { self->endOpening(failure); });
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
    self->m_backend->postStreamNewsLocked(self, [self, source] {
        self->post([self, source] { Q_EMIT self->moved(source); });
    });
}
