#pragma once

#include "AudioBackendError.h"
#include "AudioTypes.h"

#include <QObject>
#include <QString>

#include <functional>

// One record stream of the audio server. A stream may still be opening when it
// is handed out: it then tells `started` once it runs, or `failed` (with
// openError() set) when it could not be opened. Captured blocks reach the data
// handler on the audio server's thread. Destroying the stream disconnects it;
// once the destructor returns, the handler is never called again.
class AudioRecordStream : public QObject
{
    Q_OBJECT
public:
    using DataHandler = std::function<void(const AudioChunk &)>;

    using QObject::QObject;
    ~AudioRecordStream() override = default;

    // Not running yet, and not failed either.
    virtual bool isOpening() const { return false; }
    // Why the stream could not be opened; none while it opens or once it ran.
    virtual AudioBackendError openError() const { return {}; }
    // The source the stream records from now (it changes when the stream is
    // moved); empty while it opens.
    virtual QString sourceName() const = 0;
    virtual quint32 sourceIndex() const = 0;
    // The sample format the server delivers, once the stream runs.
    virtual AudioSampleFormat format() const = 0;
    // Asks the server to move the running stream to another source without
    // interrupting the data. The answer comes later: `moved` once it is
    // there, `moveFailed` when the server refused. False when the request
    // could not even be made.
    virtual bool moveToSource(const QString &sourceName, AudioBackendError *error = nullptr) = 0;

Q_SIGNALS:
    // The stream that was opening runs now.
    void started();
    // The stream could not be opened (openError() says why), or the server
    // ended it (its source vanished, it was killed, ...).
    void failed(const QString &reason);
    // The server moved the stream to another source.
    void moved(const QString &sourceName);
    // A move asked for by moveToSource() was refused.
    void moveFailed(const QString &reason);
};
