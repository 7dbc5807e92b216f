#pragma once

#include "RealtimeConnectionState.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <vector>

// How the transcription manager and its streaming loop drive one realtime
// speech-to-text session. All members are used on the main thread.
class RealtimeTranscribing
{
public:
    // Receives (text, tag): the tag is empty for a partial delta and "Speaker"
    // for a completed segment.
    using TranscriptionCallback = std::function<void(const QString &text, const QString &tag)>;
    using StateCallback = std::function<void(const RealtimeConnectionState &state)>;

    virtual ~RealtimeTranscribing() = default;

    virtual RealtimeConnectionState connectionState() const = 0;
    // Opens and configures a connection. Throws a UserFacingError.
    virtual QCoro::Task<void> connect() = 0;
    // Closes the connection; harmless when already closed.
    virtual void disconnect() = 0;
    // Sends 24 kHz mono samples; the rate is informational. Throws a UserFacingError.
    virtual QCoro::Task<void> sendAudio(std::vector<float> samples, int sampleRate) = 0;
    virtual void setOnTranscription(TranscriptionCallback callback) = 0;
    virtual void setOnStateChange(StateCallback callback) = 0;
};
