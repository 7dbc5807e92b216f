#pragma once

#include "RealtimeTranscribing.h"

#include <optional>

// In-process stand-in for a realtime session: counts calls, fails when told
// to, and never pauses or calls its callbacks by itself.
class MockRealtimeTranscriptionService : public RealtimeTranscribing
{
public:
    RealtimeConnectionState connectionState() const override { return m_connectionState; }
    QCoro::Task<void> connect() override;
    void disconnect() override;
    QCoro::Task<void> sendAudio(std::vector<float> samples, int sampleRate) override;
    void setOnTranscription(TranscriptionCallback callback) override { m_onTranscription = std::move(callback); }
    void setOnStateChange(StateCallback callback) override { m_onStateChange = std::move(callback); }

    void armSocketDrop() { m_dropOnNextSendAudio = true; }
    void setShouldFailConnect(bool fail) { m_shouldFailConnect = fail; }
    void simulateTranscription(const QString &text, const QString &label);
    void simulateStateChange(const RealtimeConnectionState &state);

    int connectCallCount() const { return m_connectCallCount; }
    int disconnectCallCount() const { return m_disconnectCallCount; }
    int sendAudioCallCount() const { return m_sendAudioCallCount; }
    std::optional<int> lastSentSampleCount() const { return m_lastSentSampleCount; }

private:
    RealtimeConnectionState m_connectionState = RealtimeConnectionState::disconnected();
    int m_connectCallCount = 0;
    int m_disconnectCallCount = 0;
    int m_sendAudioCallCount = 0;
    std::optional<int> m_lastSentSampleCount;
    bool m_shouldFailConnect = false;
    bool m_dropOnNextSendAudio = false;
    TranscriptionCallback m_onTranscription;
    StateCallback m_onStateChange;
};
