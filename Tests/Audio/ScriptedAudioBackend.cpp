#include "ScriptedAudioBackend.h"

namespace {

class SilentStream : public AudioRecordStream
{
public:
    SilentStream(QString source, quint32 index)
        : m_source(std::move(source))
        , m_index(index)
    {
    }
    QString sourceName() const override { return m_source; }
    quint32 sourceIndex() const override { return m_index; }
    AudioSampleFormat format() const override { return {AudioSampleEncoding::Float32, 24000, 1}; }
    bool moveToSource(const QString &sourceName, AudioBackendError *) override
    {
        m_source = sourceName;
        return true;
    }

private:
    QString m_source;
    quint32 m_index;
};

bool fail(const AudioBackendError &scripted, AudioBackendError *error)
{
    if (!scripted)
        return false;
    if (error)
        *error = scripted;
    return true;
}

} // namespace

AudioSinkDescription ScriptedAudioBackend::speakers()
{
    AudioSinkDescription sink;
    sink.index = 3;
    sink.name = "speakers";
    sink.description = "Speakers";
    sink.monitorSourceName = "speakers.monitor";
    return sink;
}

bool ScriptedAudioBackend::ensureConnected(AudioBackendError *error)
{
    return !fail(connectError, error);
}

QList<AudioSourceDescription> ScriptedAudioBackend::sources(AudioBackendError *error)
{
    return fail(connectError, error) ? QList<AudioSourceDescription>() : sourceList;
}

QString ScriptedAudioBackend::defaultSourceName(AudioBackendError *error)
{
    return fail(connectError, error) ? QString() : defaultSource;
}

std::optional<AudioSinkDescription> ScriptedAudioBackend::defaultSink(AudioBackendError *error)
{
    return fail(connectError, error) ? std::nullopt : sink;
}

std::unique_ptr<AudioRecordStream> ScriptedAudioBackend::openRecordStream(const QString &sourceName, const QString &,
                                                                          AudioRecordStream::DataHandler,
                                                                          AudioBackendError *error)
{
    if (whileOpening)
        whileOpening();
    const bool monitor = sourceName.endsWith(".monitor");
    if (fail(connectError, error) || fail(monitor ? monitorStreamError : microphoneStreamError, error))
        return nullptr;
    ++streamsOpened;
    quint32 index = 0;
    for (const auto &source : sourceList)
        if (source.name == sourceName)
            index = source.index;
    return std::make_unique<SilentStream>(sourceName, index);
}
