#include "MockTranscriptionService.h"

#include "MockError.h"

QCoro::Task<QString> MockTranscriptionService::transcribe(QByteArray audioData)
{
    co_return co_await transcribe(std::move(audioData), QString());
}

QCoro::Task<QString> MockTranscriptionService::transcribe(QByteArray audioData, QString prompt)
{
    Q_UNUSED(audioData);
    Q_UNUSED(prompt);
    ++m_callCount;
    if (m_shouldFail)
        throw MockError::simulatedFailure();
    co_return m_mockTranscript;
}
