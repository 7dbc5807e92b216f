#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// File-upload transcription, the alternative to the realtime stream. Both
// calls return the transcript text and throw a UserFacingError on failure.
class TranscriptionService
{
public:
    virtual ~TranscriptionService() = default;

    virtual QCoro::Task<QString> transcribe(QByteArray audioData) = 0;
    virtual QCoro::Task<QString> transcribe(QByteArray audioData, QString prompt) = 0;
};
