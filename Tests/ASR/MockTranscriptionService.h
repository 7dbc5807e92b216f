#pragma once

#include "TranscriptionService.h"

// In-process stand-in for file-upload transcription with a canned transcript.
class MockTranscriptionService : public TranscriptionService
{
public:
    QCoro::Task<QString> transcribe(QByteArray audioData) override;
    QCoro::Task<QString> transcribe(QByteArray audioData, QString prompt,
                                    std::shared_ptr<CancellationFlag> cancel = {}) override;

    void setTranscript(const QString &transcript) { m_mockTranscript = transcript; }
    void setFailure(bool fail) { m_shouldFail = fail; }
    int getCallCount() const { return m_callCount; }

private:
    QString m_mockTranscript;
    bool m_shouldFail = false;
    int m_callCount = 0;
};
