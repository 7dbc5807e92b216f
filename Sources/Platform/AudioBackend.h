#pragma once

#include "AudioBackendError.h"
#include "AudioRecordStream.h"
#include "AudioTypes.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The audio server as the capture code sees it: devices, the default output, and
// record streams. Every call is made on the main thread and answers at once:
// a connection is made, and a stream opened or moved, without the caller
// waiting for the server; the devices are what the server last told. Signals
// arrive on the main thread.
class AudioBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioBackend() override = default;

    // Connects if not connected (again, after a lost connection). A lost
    // connection is announced by connectionLost before a new one is made: a
    // call that comes before that news is out fails. While no server answers
    // (none runs, or it went away), the backend waits for one by itself and
    // calls fail at once; `connected` tells when one is there. So do they
    // while a connection is being made (isConnecting), which ends with
    // connectionAttemptEnded.
    virtual bool ensureConnected(AudioBackendError *error = nullptr) = 0;
    virtual bool isConnected() const = 0;
    virtual bool isConnecting() const { return false; }

    // Every source, monitors of outputs included (flagged).
    virtual QList<AudioSourceDescription> sources(AudioBackendError *error = nullptr) = 0;
    // The server's default input; empty when it has none.
    virtual QString defaultSourceName(AudioBackendError *error = nullptr) = 0;
    // The server's default output; none when it has none.
    virtual std::optional<AudioSinkDescription> defaultSink(AudioBackendError *error = nullptr) = 0;

    // Opens a record stream on the named source, asking for 24 kHz mono float in
    // blocks of about 100 ms (the server converts; the stream reports what it
    // really delivers). The stream may still be opening when it is returned
    // (see AudioRecordStream). Null when it cannot even be asked for.
    virtual std::unique_ptr<AudioRecordStream> openRecordStream(const QString &sourceName,
                                                                const QString &streamName,
                                                                AudioRecordStream::DataHandler handler,
                                                                AudioBackendError *error = nullptr) = 0;

Q_SIGNALS:
    // A connection was made: by a call, or by the backend itself once a server
    // that was missing answers.
    void connected();
    // A connection that was being made is ready (after `connected`) or failed;
    // a failure is told by the next ensureConnected.
    void connectionAttemptEnded();
    // The connection to the server broke (the server stopped or crashed); once
    // for every connection that broke, whatever was tried in between.
    void connectionLost(const QString &reason);
    // Told once the calls above already answer with the news.
    void defaultSinkChanged();
    void defaultSourceChanged();
    // A sink appeared, vanished or changed (for example its active port).
    void sinksChanged();
    void sourceRemoved(quint32 index);
    void sourcesChanged();
};
