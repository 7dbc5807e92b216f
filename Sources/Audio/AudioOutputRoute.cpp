#include "AudioOutputRoute.h"

#include "AudioBackend.h"
#include "DeferredCall.h"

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

AudioOutputRoute::AudioOutputRoute(std::shared_ptr<AudioBackend> backend, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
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
    // Unreadable counts as loudspeakers. A server that is away is waited for
    // by the backend, whose connection then reads the route again.
    setSpeakers(error ? true : classify(sink));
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
    // loudspeakers.
    setSpeakers(true);
}
