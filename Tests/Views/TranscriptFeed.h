#pragma once

#include "AudioBufferProvider.h"
#include "RealtimeTranscribing.h"

#include <QString>

#include <memory>

class TranscriptionManager;

// Drives a real transcription manager with transcript events: two realtime
// sessions that connect at once and report what the test says, over an audio
// source that never delivers samples.
class TranscriptFeed
{
public:
    explicit TranscriptFeed(TranscriptionManager &manager);
    ~TranscriptFeed();

    // The user's own microphone completes a segment.
    void userSays(const QString &text);
    // The other side (system audio) completes a segment.
    void otherSays(const QString &text);
    // Delivers what was said (events reach the manager on a later turn).
    void settle();

private:
    class Session;
    class SilentAudio : public AudioBufferProvider
    {
    public:
        ChannelBuffers getChannelBuffers() const override { return {}; }
        void readChannels(std::int64_t micFrom, std::int64_t sysFrom, std::int64_t maxSamples,
                          ChannelReads &out) const override;
    };

    TranscriptionManager &m_manager;
    std::shared_ptr<Session> m_mic;
    std::shared_ptr<Session> m_system;
    SilentAudio m_audio;
};
