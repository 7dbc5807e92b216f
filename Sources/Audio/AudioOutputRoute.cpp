#include "AudioOutputRoute.h"

#include "AudioBackend.h"
#include "DeferredCall.h"
#include "KelvrinLogger.h"

#include <QTimer>

#include <algorithm>

namespace {

bool isBluetooth(const AudioSinkDescription &sink)
{
    return sink.bus.compare(QLatin1String("bluetooth"), Qt::CaseInsensitive) == 0
        || sink.api.startsWith(QLatin1String("bluez"), Qt::CaseInsensitive)
        || sink.activePortType == AudioPortType::Bluetooth;
}

// A sound card on the machine itself, the counterpart of a built-in output.
bool isBuiltIn(const AudioSinkDescription &sink)
{
    return sink.bus == QLatin1String("pci") || sink.bus == QLatin1String("platform")
        || sink.bus == QLatin1String("isa");
}

bool isHeadphonePort(const AudioSinkDescription &sink)
{
    if (sink.activePortType == AudioPortType::Headphones || sink.activePortType == AudioPortType::Headset)
        return true;
    // Older servers report no port type; the port names carry it.
    return sink.activePortName.contains(QLatin1String("headphone"), Qt::CaseInsensitive)
        || sink.activePortName.contains(QLatin1String("headset"), Qt::CaseInsensitive);
}

} // namespace

namespace {

// While the audio server is away, the route tries again after these waits.
constexpr std::chrono::milliseconds kFirstRetry{500};
constexpr std::chrono::milliseconds kLongestRetry{15000};

} // namespace

AudioOutputRoute::AudioOutputRoute(std::shared_ptr<AudioBackend> backend, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_retryTimer(new QTimer(this))
    , m_retryDelay(kFirstRetry)
{
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &AudioOutputRoute::retryConnection);
    connect(m_backend.get(), &AudioBackend::defaultSinkChanged, this, &AudioOutputRoute::refresh);
    connect(m_backend.get(), &AudioBackend::sinksChanged, this, &AudioOutputRoute::refresh);
    connect(m_backend.get(), &AudioBackend::connected, this, &AudioOutputRoute::refresh, Qt::QueuedConnection);
    connect(m_backend.get(), &AudioBackend::connectionLost, this, &AudioOutputRoute::handleConnectionLost);
    // The first read may have to connect to the audio server, which the app's
    // first frame must not wait for; until then the route counts as loudspeakers.
    DeferredCall::afterPendingEvents(this, [this] { refresh(); });
}

bool AudioOutputRoute::classify(const std::optional<AudioSinkDescription> &defaultSink)
{
    if (!defaultSink)
        return true;
    if (isBluetooth(*defaultSink))
        return false;
    if (isBuiltIn(*defaultSink))
        return !isHeadphonePort(*defaultSink);
    return true;
}

void AudioOutputRoute::refresh()
{
    AudioBackendError error;
    const auto sink = m_backend->defaultSink(&error);
    // Unreadable counts as loudspeakers.
    setSpeakers(error ? true : classify(sink));
    // A read that finds the server gone may be the first to notice (the news
    // of the lost connection is still on its way): keep trying until the
    // server is back.
    if (error && !m_retryTimer->isActive() && !m_backend->isConnected())
        m_retryTimer->start(m_retryDelay);
}

void AudioOutputRoute::setSpeakers(bool speakers)
{
    if (speakers == m_routeIsSpeakers)
        return;
    m_routeIsSpeakers = speakers;
    Q_EMIT routeIsSpeakersChanged(speakers);
}

void AudioOutputRoute::handleConnectionLost()
{
    // Nothing can be read until the server is back, and unreadable counts as
    // loudspeakers. The connection may be shared with capture, which reconnects
    // at its next start; the route does not wait for that.
    setSpeakers(true);
    qCInfo(KelvrinLogger::audio, "Output route lost the audio server; reconnecting");
    m_retryDelay = kFirstRetry;
    m_retryTimer->start(m_retryDelay);
}

void AudioOutputRoute::retryConnection()
{
    AudioBackendError error;
    if (m_backend->ensureConnected(&error)) {
        qCInfo(KelvrinLogger::audio, "Output route reconnected to the audio server");
        m_retryDelay = kFirstRetry;
        refresh();
        return;
    }
    qCDebug(KelvrinLogger::audio, "Output route: audio server still away (%s)", qUtf8Printable(error.message));
    m_retryDelay = std::min(m_retryDelay * 2, kLongestRetry);
    m_retryTimer->start(m_retryDelay);
}
