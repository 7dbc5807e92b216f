#include "ForwardingAudioBackend.h"

ForwardingAudioBackend::ForwardingAudioBackend(std::shared_ptr<AudioBackend> inner)
    : m_inner(std::move(inner))
{
    AudioBackend *server = m_inner.get();
    connect(server, &AudioBackend::connected, this, &AudioBackend::connected);
    connect(server, &AudioBackend::connectionAttemptEnded, this, &AudioBackend::connectionAttemptEnded);
    connect(server, &AudioBackend::connectionLost, this, &AudioBackend::connectionLost);
    connect(server, &AudioBackend::defaultSinkChanged, this, &AudioBackend::defaultSinkChanged);
    connect(server, &AudioBackend::defaultSourceChanged, this, &AudioBackend::defaultSourceChanged);
    connect(server, &AudioBackend::sinksChanged, this, &AudioBackend::sinksChanged);
    connect(server, &AudioBackend::sourceRemoved, this, &AudioBackend::sourceRemoved);
    connect(server, &AudioBackend::sourcesChanged, this, &AudioBackend::sourcesChanged);
}

bool ForwardingAudioBackend::ensureConnected(AudioBackendError *error)
{
    return m_inner->ensureConnected(error);
}

bool ForwardingAudioBackend::isConnected() const
{
    return m_inner->isConnected();
}

bool ForwardingAudioBackend::isConnecting() const
{
    return m_inner->isConnecting();
}

QList<AudioSourceDescription> ForwardingAudioBackend::sources(AudioBackendError *error)
{
    return m_inner->sources(error);
}

QString ForwardingAudioBackend::defaultSourceName(AudioBackendError *error)
{
    return m_inner->defaultSourceName(error);
}

std::optional<AudioSinkDescription> ForwardingAudioBackend::defaultSink(AudioBackendError *error)
{
    return m_inner->defaultSink(error);
}

std::unique_ptr<AudioRecordStream> ForwardingAudioBackend::openRecordStream(const QString &sourceName,
                                                                            const QString &streamName,
                                                                            AudioRecordStream::DataHandler handler,
                                                                            AudioBackendError *error)
{
    ++m_opened[streamName];
    return m_inner->openRecordStream(sourceName, streamName, std::move(handler), error);
}
