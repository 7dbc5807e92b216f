#include "MockTranscriptionService.h"

#include "MockError.h"

QCoro::Task<QString> MockTranscriptionService::transcribe(QByteArray audioData)
{
    co_return co_await transcribe(std::move(audioData), QString());
}

QCoro::Task<QString> MockTranscriptionService::transcribe(QByteArray audioData, QString prompt,
                                                         std::shared_ptr<CancellationFlag> cancel)
{
    Q_UNUSED(audioData);
    Q_UNUSED(prompt);
    Q_UNUSED(cancel);
    ++m_callCount;
    if (m_shouldFail)
        throw MockError::simulatedFailure();
    co_return m_mockTranscript;
}
