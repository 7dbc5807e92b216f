#include "PulseAudioBackend.h"

#include "PulseLoopLock.h"
#include "PulseRecordStream.h"
#include "PulseServerWatch.h"

#include <QMetaObject>

#include <utility>

#include <pulse/pulseaudio.h>

namespace {

AudioBackendError::Kind kindOf(int paError)
{
    switch (paError) {
    case PA_ERR_ACCESS:
    case PA_ERR_AUTHKEY:
        return AudioBackendError::Kind::AccessDenied;
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_INVALIDSERVER:
    case PA_ERR_KILLED:
        return AudioBackendError::Kind::ServerUnavailable;
    case PA_ERR_NOENTITY:
        return AudioBackendError::Kind::NoSuchDevice;
    case PA_ERR_TIMEOUT:
        return AudioBackendError::Kind::TimedOut;
    default:
        return AudioBackendError::Kind::Other;
    }
}

// Why a connection could not be made. Refused means that nothing listens at
// the server's address: no server is running there.
AudioBackendError connectFailure(int paError)
{
    if (paError == PA_ERR_CONNECTIONREFUSED)
        return {AudioBackendError::Kind::ServerUnavailable, QStringLiteral("No audio server is running")};
    const AudioBackendError::Kind kind = kindOf(paError);
    return {kind == AudioBackendError::Kind::Other ? AudioBackendError::Kind::ServerUnavailable : kind,
            QStringLiteral("Cannot connect to the audio server: ") + QString::fromUtf8(pa_strerror(paError))};
}

// A server that is missing or does not answer may come later; one that
// refused us will not change its mind by itself.
bool mayComeLater(const AudioBackendError &failure)
{
    return failure.kind == AudioBackendError::Kind::ServerUnavailable
        || failure.kind == AudioBackendError::Kind::TimedOut;
}

void setError(AudioBackendError *out, AudioBackendError error)
{
    if (out)
        *out = std::move(error);
}

QString propertyOf(pa_proplist *list, const char *key)
{
    const char *value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

AudioPortType portTypeOf(uint32_t type)
{
    switch (type) {
    case PA_DEVICE_PORT_TYPE_UNKNOWN:
        return AudioPortType::Unknown;
    case PA_DEVICE_PORT_TYPE_SPEAKER:
        return AudioPortType::Speaker;
    case PA_DEVICE_PORT_TYPE_HEADPHONES:
        return AudioPortType::Headphones;
    case PA_DEVICE_PORT_TYPE_HEADSET:
    case PA_DEVICE_PORT_TYPE_HANDSFREE:
        return AudioPortType::Headset;
    case PA_DEVICE_PORT_TYPE_BLUETOOTH:
        return AudioPortType::Bluetooth;
    default:
        return AudioPortType::Other;
    }
}

AudioSinkDescription sinkOf(const pa_sink_info *info)
{
    AudioSinkDescription sink;
    sink.index = info->index;
    sink.name = QString::fromUtf8(info->name);
    sink.description = QString::fromUtf8(info->description ? info->description : info->name);
    if (info->monitor_source != PA_INVALID_INDEX && info->monitor_source_name)
        sink.monitorSourceName = QString::fromUtf8(info->monitor_source_name);
    sink.bus = propertyOf(info->proplist, PA_PROP_DEVICE_BUS);
    sink.api = propertyOf(info->proplist, PA_PROP_DEVICE_API);
    sink.formFactor = propertyOf(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
    if (info->active_port) {
        sink.activePortName = QString::fromUtf8(info->active_port->name);
        sink.activePortType = portTypeOf(info->active_port->type);
    }
    // module-always-sink's output, in PulseAudio and in pipewire-pulse alike.
    sink.isPlaceholder = sink.name == QLatin1String("auto_null");
    return sink;
}

AudioSourceDescription sourceOf(const pa_source_info *info)
{
    AudioSourceDescription source;
    source.index = info->index;
    source.name = QString::fromUtf8(info->name);
    source.description = QString::fromUtf8(info->description ? info->description : info->name);
    source.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
    return source;
}

} // namespace

PulseAudioBackend::PulseAudioBackend(const QString &server, QObject *parent)
    : AudioBackend(parent)
    , m_server(server)
    , m_watch(new PulseServerWatch(server, this))
{
    m_watch->setAttemptTimeout(m_timeout);
    connect(m_watch, &PulseServerWatch::serverAnswered, this, &PulseAudioBackend::handleServerAnswered);
}

PulseAudioBackend::~PulseAudioBackend()
{
    m_watch->stop();
    teardown();
}

void PulseAudioBackend::setOperationTimeout(std::chrono::milliseconds timeout)
{
    m_timeout = timeout;
    m_watch->setAttemptTimeout(timeout);
}

void PulseAudioBackend::watchForServer(const AudioBackendError &why)
{
    m_unavailable = why;
    m_watch->start();
}

void PulseAudioBackend::handleServerAnswered()
{
    // The server answered the watch, so this connection is made at once; should
    // it fail after all, the watch starts over.
    ensureConnected();
}

void PulseAudioBackend::post(std::function<void()> emitter)
{
    const int generation = m_generation.load();
    QMetaObject::invokeMethod(
        this,
        [this, generation, emitter = std::move(emitter)] {
            if (generation == m_generation.load())
                emitter();
        },
        Qt::QueuedConnection);
}

bool PulseAudioBackend::contextReadyLocked() const
{
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

AudioBackendError PulseAudioBackend::errorLocked(const QString &what) const
{
    if (!m_context)
        return {AudioBackendError::Kind::ServerUnavailable, what + QStringLiteral(": not connected to the audio server")};
    const int code = pa_context_errno(m_context);
    if (code == PA_OK)
        return {AudioBackendError::Kind::TimedOut, what + QStringLiteral(": the audio server did not answer")};
    return {kindOf(code), what + QStringLiteral(": ") + QString::fromUtf8(pa_strerror(code))};
}

void PulseAudioBackend::contextStateCallback(pa_context *context, void *userdata)
{
    auto *self = static_cast<PulseAudioBackend *>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (self->m_connectPending) {
        if (state == PA_CONTEXT_READY)
            self->subscribeLocked();
        else if (!PA_CONTEXT_IS_GOOD(state))
            self->endConnectingLocked(connectFailure(pa_context_errno(context)));
    }
    if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && self->m_wasReady && !self->m_closing) {
        const QString reason = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
        self->m_wasReady = false;
        // Not through post(): this news must outlive the generation it belongs
        // to. Until it is out, ensureConnected() makes no new connection.
        self->m_lossPending = true;
        QMetaObject::invokeMethod(
            self,
            [self, reason] {
                self->m_lossPending = false;
                // Whoever hears of the loss finds requests failing at once,
                // while the watch waits for the server to come back.
                self->teardown();
                self->watchForServer({AudioBackendError::Kind::ServerUnavailable,
                                      QStringLiteral("The connection to the audio server was lost")});
                Q_EMIT self->connectionLost(reason);
            },
            Qt::QueuedConnection);
    }
    pa_threaded_mainloop_signal(self->m_mainloop, 0);
}

void PulseAudioBackend::refreshStateLocked()
{
    if (m_refreshAnswersDue > 0) {
        m_refreshAgain = true;
        return;
    }
    m_refreshFailed = false;
    m_newsForThisRefresh.append(std::exchange(m_newsForNextRefresh, {}));
    m_newState = {};
    pa_operation *ops[3] = {
        pa_context_get_server_info(
            m_context,
            [](pa_context *, const pa_server_info *info, void *userdata) {
                auto *self = static_cast<PulseAudioBackend *>(userdata);
                if (info) {
                    self->m_newState.defaultSink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
                    self->m_newState.defaultSource =
                        QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
                }
                self->refreshAnsweredLocked(info != nullptr);
            },
            this),
        pa_context_get_sink_info_list(
            m_context,
            [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
                auto *self = static_cast<PulseAudioBackend *>(userdata);
                if (eol == 0 && info) {
                    self->m_newState.sinks.append(sinkOf(info));
                    return;
                }
                self->refreshAnsweredLocked(eol > 0);
            },
            this),
        pa_context_get_source_info_list(
            m_context,
            [](pa_context *, const pa_source_info *info, int eol, void *userdata) {
                auto *self = static_cast<PulseAudioBackend *>(userdata);
                if (eol == 0 && info) {
                    self->m_newState.sources.append(sourceOf(info));
                    return;
                }
                self->refreshAnsweredLocked(eol > 0);
            },
            this),
    };
    for (pa_operation *op : ops) {
        if (op) {
            ++m_refreshAnswersDue;
            pa_operation_unref(op);
        } else {
            m_refreshFailed = true;
        }
    }
    if (m_refreshAnswersDue == 0)
        applyRefreshLocked();
}

void PulseAudioBackend::refreshAnsweredLocked(bool ok)
{
    if (!ok)
        m_refreshFailed = true;
    // The server answers in the order it was asked: the last answer completes
    // the picture.
    if (--m_refreshAnswersDue == 0)
        applyRefreshLocked();
}

void PulseAudioBackend::applyRefreshLocked()
{
    // A connection that is breaking answers no more; its end is told elsewhere.
    if (m_refreshFailed) {
        m_refreshAgain = false;
        for (const StreamNews &news : std::exchange(m_newsForThisRefresh, {}))
            news.post();
        return;
    }
    const bool known = m_stateKnown;
    const bool sinkChanged = known && m_newState.defaultSink != m_state.defaultSink;
    const bool sourceChanged = known && m_newState.defaultSource != m_state.defaultSource;
    const bool sinksChanged = known && m_newState.sinks != m_state.sinks;
    const bool sourcesChanged = known && m_newState.sources != m_state.sources;
    QList<quint32> removed;
    for (const AudioSourceDescription &old : std::as_const(m_state.sources)) {
        const bool stays = std::any_of(m_newState.sources.cbegin(), m_newState.sources.cend(),
                                       [&old](const AudioSourceDescription &now) { return now.index == old.index; });
        if (known && !stays)
            removed.append(old.index);
    }
    m_state = std::exchange(m_newState, {});
    m_stateKnown = true;
    if (m_connectPending)
        endConnectingLocked(std::nullopt);
    for (const quint32 index : std::as_const(removed))
        post([this, index] { Q_EMIT sourceRemoved(index); });
    if (sourcesChanged)
        post([this] { Q_EMIT this->sourcesChanged(); });
    if (sinksChanged)
        post([this] { Q_EMIT this->sinksChanged(); });
    if (sourceChanged)
        post([this] { Q_EMIT defaultSourceChanged(); });
    if (sinkChanged)
        post([this] { Q_EMIT defaultSinkChanged(); });
    for (const StreamNews &news : std::exchange(m_newsForThisRefresh, {}))
        news.post();
    if (std::exchange(m_refreshAgain, false) || !m_newsForNextRefresh.isEmpty())
        refreshStateLocked();
}

void PulseAudioBackend::postStreamNewsLocked(PulseRecordStream *stream, std::function<void()> news)
{
    m_newsForNextRefresh.append({stream, std::move(news)});
    refreshStateLocked();
}

void PulseAudioBackend::dropStreamNewsLocked(PulseRecordStream *stream)
{
    const auto ofStream = [stream](const StreamNews &news) { return news.stream == stream; };
    m_newsForNextRefresh.removeIf(ofStream);
    m_newsForThisRefresh.removeIf(ofStream);
}

bool PulseAudioBackend::ensureConnected(AudioBackendError *error)
{
    if (m_connecting) {
        setError(error, {AudioBackendError::Kind::ServerUnavailable, QStringLiteral("Connecting to the audio server")});
        return false;
    }
    if (m_mainloop) {
        PulseLoopLock lock(m_mainloop);
        if (contextReadyLocked())
            return true;
    }
    // Whoever held streams or state of the lost connection hears of the loss
    // before a new connection is made (a reconnect, failed or not, must not
    // leave it untold), so a caller that comes first waits for that news.
    if (m_lossPending) {
        setError(error, {AudioBackendError::Kind::ServerUnavailable,
                         QStringLiteral("The connection to the audio server was lost")});
        return false;
    }
    // No server answers yet: the watch's thread waits for one, not the caller's.
    if (m_watch->isRunning()) {
        setError(error, m_unavailable);
        return false;
    }
    // A failure that no waiting cures is told once; the next call tries again.
    if (m_connectFailure) {
        setError(error, *std::exchange(m_connectFailure, std::nullopt));
        return false;
    }
    beginConnecting(error);
    return false;
}

void PulseAudioBackend::beginConnecting(AudioBackendError *error)
{
    teardown();
    ++m_generation;

    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop) {
        setError(error, {AudioBackendError::Kind::Other, QStringLiteral("Could not create the audio client")});
        return;
    }
    pa_threaded_mainloop_set_name(m_mainloop, "kelvrin-audio");
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Kelvrin");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "com.kelvrin.app");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_mainloop), "Kelvrin", props);
    pa_proplist_free(props);
    if (!m_context) {
        teardown();
        setError(error, {AudioBackendError::Kind::Other, QStringLiteral("Could not create the audio client")});
        return;
    }
    m_wasReady = false;
    m_closing = false;
    m_stateKnown = false;
    m_state = {};
    m_refreshAnswersDue = 0;
    m_refreshAgain = false;
    m_newsForNextRefresh.clear();
    m_newsForThisRefresh.clear();
    pa_context_set_state_callback(m_context, contextStateCallback, this);

    const QByteArray server = m_server.toUtf8();
    if (pa_context_connect(m_context, m_server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr)
        < 0) {
        const AudioBackendError failure = connectFailure(pa_context_errno(m_context));
        teardown();
        if (mayComeLater(failure))
            watchForServer(failure);
        setError(error, failure);
        return;
    }
    // The loop is not running yet, so no lock is needed to arm its timer.
    m_connectPending = true;
    m_connectTimer = pa_context_rttime_new(
        m_context, pa_rtclock_now() + static_cast<pa_usec_t>(m_timeout.count()) * PA_USEC_PER_MSEC,
        connectTimeoutCallback, this);
    if (pa_threaded_mainloop_start(m_mainloop) < 0) {
        teardown();
        setError(error, {AudioBackendError::Kind::Other, QStringLiteral("Could not start the audio client thread")});
        return;
    }
    m_connecting = true;
    setError(error, {AudioBackendError::Kind::ServerUnavailable, QStringLiteral("Connecting to the audio server")});
}

void PulseAudioBackend::connectTimeoutCallback(pa_mainloop_api *, pa_time_event *, const struct timeval *,
                                               void *userdata)
{
    auto *self = static_cast<PulseAudioBackend *>(userdata);
    if (!self->m_connectPending)
        return;
    const pa_context_state_t state = pa_context_get_state(self->m_context);
    self->endConnectingLocked(PA_CONTEXT_IS_GOOD(state)
                                  ? AudioBackendError{AudioBackendError::Kind::TimedOut,
                                                      QStringLiteral("The audio server did not answer")}
                                  : connectFailure(pa_context_errno(self->m_context)));
}

void PulseAudioBackend::endConnectingLocked(std::optional<AudioBackendError> failure)
{
    m_connectPending = false;
    if (m_connectTimer) {
        pa_threaded_mainloop_get_api(m_mainloop)->time_free(m_connectTimer);
        m_connectTimer = nullptr;
    }
    if (!failure)
        m_wasReady = true;
    post([this, failure] { finishConnecting(failure); });
}

void PulseAudioBackend::finishConnecting(std::optional<AudioBackendError> failure)
{
    m_connecting = false;
    if (failure) {
        teardown();
        if (mayComeLater(*failure))
            watchForServer(*failure);
        else
            m_connectFailure = failure;
    } else {
        Q_EMIT connected();
    }
    Q_EMIT connectionAttemptEnded();
}

void PulseAudioBackend::subscribeLocked()
{
    pa_context_set_subscribe_callback(
        m_context,
        [](pa_context *, pa_subscription_event_type_t type, uint32_t, void *userdata) {
            auto *self = static_cast<PulseAudioBackend *>(userdata);
            const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            // A source's own changes are its volume and the like, which
            // nothing here shows; a sink's tell its active port.
            if (facility == PA_SUBSCRIPTION_EVENT_SERVER || facility == PA_SUBSCRIPTION_EVENT_SINK
                || (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind != PA_SUBSCRIPTION_EVENT_CHANGE))
                self->refreshStateLocked();
        },
        this);
    pa_operation *op = pa_context_subscribe(
        m_context,
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE
                                            | PA_SUBSCRIPTION_MASK_SERVER),
        nullptr, nullptr);
    if (op)
        pa_operation_unref(op);
    // The connection counts as made once the server's devices are known.
    refreshStateLocked();
}

bool PulseAudioBackend::isConnected() const
{
    if (!m_mainloop || m_connecting)
        return false;
    PulseLoopLock lock(m_mainloop);
    return contextReadyLocked();
}

void PulseAudioBackend::teardown()
{
    if (!m_mainloop)
        return;
    {
        PulseLoopLock lock(m_mainloop);
        m_closing = true;
        m_connectPending = false;
        if (m_connectTimer) {
            pa_threaded_mainloop_get_api(m_mainloop)->time_free(m_connectTimer);
            m_connectTimer = nullptr;
        }
        // Streams of this connection die with it; their owners keep harmless
        // shells, and those that were opening hear that they failed.
        for (PulseRecordStream *stream : std::as_const(m_streams)) {
            stream->releaseLocked();
            stream->connectionGone();
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
    }
    m_streams.clear();
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
    m_mainloop = nullptr;
    ++m_generation;
}

void PulseAudioBackend::forgetStream(PulseRecordStream *stream)
{
    m_streams.remove(stream);
}

QList<AudioSourceDescription> PulseAudioBackend::sources(AudioBackendError *error)
{
    if (!ensureConnected(error))
        return {};
    PulseLoopLock lock(m_mainloop);
    return m_state.sources;
}

QString PulseAudioBackend::defaultSourceName(AudioBackendError *error)
{
    if (!ensureConnected(error))
        return {};
    PulseLoopLock lock(m_mainloop);
    return m_state.defaultSource;
}

std::optional<AudioSinkDescription> PulseAudioBackend::defaultSink(AudioBackendError *error)
{
    if (!ensureConnected(error))
        return std::nullopt;
    PulseLoopLock lock(m_mainloop);
    for (const AudioSinkDescription &sink : std::as_const(m_state.sinks)) {
        if (sink.name == m_state.defaultSink)
            return sink;
    }
    return std::nullopt;
}

std::unique_ptr<AudioRecordStream> PulseAudioBackend::openRecordStream(const QString &sourceName,
                                                                       const QString &streamName,
                                                                       AudioRecordStream::DataHandler handler,
                                                                       AudioBackendError *error)
{
    if (!ensureConnected(error))
        return nullptr;
    auto stream = std::make_unique<PulseRecordStream>(this, std::move(handler), sourceName);
    {
        PulseLoopLock lock(m_mainloop);
        if (!stream->connectLocked(streamName, m_timeout, error)) {
            stream->releaseLocked();
            return nullptr;
        }
    }
    m_streams.insert(stream.get());
    return stream;
}
