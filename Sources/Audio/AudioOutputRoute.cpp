#include "AudioOutputRoute.h"

#include "AudioBackend.h"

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
    refresh();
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
    const bool speakers = error ? true : classify(sink);
    if (speakers == m_routeIsSpeakers)
        return;
    m_routeIsSpeakers = speakers;
    Q_EMIT routeIsSpeakersChanged(speakers);
}
