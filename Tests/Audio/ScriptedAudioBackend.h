#pragma once

#include "AudioBackend.h"

#include <QPointer>
#include <QStringList>

#include <functional>

// An audio server whose answers a test scripts: for the refusals (access denied)
// that a real server in the test environment cannot be made to give, since the
// tests run as the server's own user. Streams deliver no audio.
class ScriptedAudioBackend : public AudioBackend
{
    Q_OBJECT
public:
    AudioBackendError connectError;
    AudioBackendError microphoneStreamError;
    AudioBackendError monitorStreamError;
    QList<AudioSourceDescription> sourceList{{1, "mic", "Microphone", false}, {2, "speakers.monitor", "Monitor", true}};
    QString defaultSource = "mic";
    std::optional<AudioSinkDescription> sink = speakers();
    // Runs while a stream opens, as server events can arrive during a start.
    std::function<void()> whileOpening;
    int streamsOpened = 0;
    // Moves that capture asked for.
    int streamsMoved = 0;

    bool ensureConnected(AudioBackendError *error = nullptr) override;
    bool isConnected() const override { return !connectError; }
    QList<AudioSourceDescription> sources(AudioBackendError *error = nullptr) override;
    QString defaultSourceName(AudioBackendError *error = nullptr) override;
    std::optional<AudioSinkDescription> defaultSink(AudioBackendError *error = nullptr) override;
    std::unique_ptr<AudioRecordStream> openRecordStream(const QString &sourceName, const QString &streamName,
                                                        AudioRecordStream::DataHandler handler,
                                                        AudioBackendError *error = nullptr) override;

    static AudioSinkDescription speakers();

    // Announces a change of the default output, as the server does.
    void announceDefaultSinkChange() { Q_EMIT defaultSinkChanged(); }
    void announceDefaultSourceChange() { Q_EMIT defaultSourceChanged(); }
    void announceSourceRemoved(quint32 index) { Q_EMIT sourceRemoved(index); }
    // The server moves the open streams of one source onto another, and tells
    // their owners.
    void moveStreams(const QString &from, const QString &to);
    // The sources that open streams record from now.
    QStringList recordingSources() const;

private:
    QList<QPointer<AudioRecordStream>> m_streams;
};
