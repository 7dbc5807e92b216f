#include "ScriptedAudioBackend.h"

namespace {

class SilentStream : public AudioRecordStream
{
public:
    SilentStream(QString source, quint32 index, int *moves)
        : m_source(std::move(source))
        , m_index(index)
        , m_moves(moves)
    {
    }
    QString sourceName() const override { return m_source; }
    quint32 sourceIndex() const override { return m_index; }
    AudioSampleFormat format() const override { return {AudioSampleEncoding::Float32, 24000, 1}; }
    bool moveToSource(const QString &sourceName, AudioBackendError *) override
    {
        ++*m_moves;
        m_source = sourceName;
        return true;
    }
    // The server moved it.
    void moveTo(const QString &sourceName, quint32 index)
    {
        m_source = sourceName;
        m_index = index;
        Q_EMIT moved(sourceName);
    }

private:
    QString m_source;
    quint32 m_index;
    int *m_moves;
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
    auto stream = std::make_unique<SilentStream>(sourceName, index, &streamsMoved);
    m_streams.append(stream.get());
    return stream;
}

void ScriptedAudioBackend::moveStreams(const QString &from, const QString &to)
{
    quint32 index = 0;
    for (const auto &source : sourceList)
        if (source.name == to)
            index = source.index;
    for (const QPointer<AudioRecordStream> &stream : std::as_const(m_streams))
        if (stream && stream->sourceName() == from)
            static_cast<SilentStream *>(stream.data())->moveTo(to, index);
}

QStringList ScriptedAudioBackend::recordingSources() const
{
    QStringList sources;
    for (const QPointer<AudioRecordStream> &stream : m_streams)
        if (stream)
            sources << stream->sourceName();
    sources.sort();
    return sources;
}
