#include "MockRealtimeTranscriptionService.h"

#include "MockError.h"

QCoro::Task<void> MockRealtimeTranscriptionService::connect()
{
    ++m_connectCallCount;
    if (m_shouldFailConnect) {
        m_connectionState = RealtimeConnectionState::disconnected();
        throw MockError::simulatedFailure();
    }
    m_connectionState = RealtimeConnectionState::connected();
    co_return;
}

void MockRealtimeTranscriptionService::disconnect()
{
    ++m_disconnectCallCount;
    m_connectionState = RealtimeConnectionState::disconnected();
}

QCoro::Task<void> MockRealtimeTranscriptionService::sendAudio(std::vector<float> samples, int sampleRate)
{
    Q_UNUSED(sampleRate);
    ++m_sendAudioCallCount;
    m_lastSentSampleCount = int(samples.size());
    if (m_dropOnNextSendAudio) {
        m_dropOnNextSendAudio = false;
        m_connectionState = RealtimeConnectionState::error(QStringLiteral("simulated socket drop"));
        throw MockError::simulatedFailure();
    }
    co_return;
}

void MockRealtimeTranscriptionService::simulateTranscription(const QString &text, const QString &label)
{
    if (m_onTranscription)
        m_onTranscription(text, label);
}

void MockRealtimeTranscriptionService::simulateStateChange(const RealtimeConnectionState &state)
{
    m_connectionState = state;
    if (m_onStateChange)
        m_onStateChange(state);
}
