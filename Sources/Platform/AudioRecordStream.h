#pragma once

#include "AudioBackendError.h"
#include "AudioTypes.h"

#include <QObject>
#include <QString>

#include <functional>

// One running record stream of the audio server. Captured blocks reach the data
// handler on the audio server's thread. Destroying the stream disconnects it;
// once the destructor returns, the handler is never called again.
class AudioRecordStream : public QObject
{
    Q_OBJECT
public:
    using DataHandler = std::function<void(const AudioChunk &)>;

    using QObject::QObject;
    ~AudioRecordStream() override = default;

    // The source the stream records from now (it changes when the stream is moved).
    virtual QString sourceName() const = 0;
    virtual quint32 sourceIndex() const = 0;
    // The sample format the server delivers.
    virtual AudioSampleFormat format() const = 0;
    // Moves the running stream to another source without interrupting the data.
    virtual bool moveToSource(const QString &sourceName, AudioBackendError *error = nullptr) = 0;

Q_SIGNALS:
    // The server ended the stream (its source vanished, it was killed, ...).
    void failed(const QString &reason);
    // The server moved the stream to another source.
    void moved(const QString &sourceName);
};
