#pragma once

#include "AudioBackend.h"

#include <QHash>

#include <memory>

// An audio server seen through another backend: passes every call and signal
// on, so a test can watch what capture asks of the server (derived classes
// override what they look at).
class ForwardingAudioBackend : public AudioBackend
{
    Q_OBJECT
public:
    explicit ForwardingAudioBackend(std::shared_ptr<AudioBackend> inner);

    bool ensureConnected(AudioBackendError *error = nullptr) override;
    bool isConnected() const override;
    bool isConnecting() const override;
    QList<AudioSourceDescription> sources(AudioBackendError *error = nullptr) override;
    QString defaultSourceName(AudioBackendError *error = nullptr) override;
    std::optional<AudioSinkDescription> defaultSink(AudioBackendError *error = nullptr) override;
    std::unique_ptr<AudioRecordStream> openRecordStream(const QString &sourceName, const QString &streamName,
                                                        AudioRecordStream::DataHandler handler,
                                                        AudioBackendError *error = nullptr) override;

    // Record streams opened so far, by stream name ("Microphone", "System audio").
    int streamsOpened(const QString &streamName) const { return m_opened.value(streamName); }

private:
    std::shared_ptr<AudioBackend> m_inner;
    QHash<QString, int> m_opened;
};
