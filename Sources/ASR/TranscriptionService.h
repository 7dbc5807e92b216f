#pragma once

#include "CancellationFlag.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

// File-upload transcription, the alternative to the realtime stream: the
// bytes of a WAV file in, the recognised text out. Failures are thrown as
// UserFacingError (TranscriptionError for the service's own). A set `cancel`
// ends the upload at once.
class TranscriptionService
{
public:
    virtual ~TranscriptionService() = default;

    virtual QCoro::Task<QString> transcribe(QByteArray audioData) = 0;
    virtual QCoro::Task<QString> transcribe(QByteArray audioData, QString prompt,
                                            std::shared_ptr<CancellationFlag> cancel = {}) = 0;
};
