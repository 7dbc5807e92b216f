#include "TranscriptFeed.h"

#include "TranscriptionManager.h"

#include <QCoreApplication>

class TranscriptFeed::Session final : public RealtimeTranscribing
{
public:
    RealtimeConnectionState connectionState() const override { return m_state; }
    QCoro::Task<void> connect() override
    {
        m_state = RealtimeConnectionState::connected();
        co_return;
    }
    void disconnect() override { m_state = RealtimeConnectionState::disconnected(); }
    QCoro::Task<void> sendAudio(std::vector<float>, int) override { co_return; }
    void setOnTranscription(TranscriptionCallback callback) override { m_onTranscription = std::move(callback); }
    void setOnStateChange(StateCallback callback) override { m_onState = std::move(callback); }

    void say(const QString &text)
    {
        if (m_onTranscription)
            m_onTranscription(text, QStringLiteral("Speaker"));
    }

private:
    RealtimeConnectionState m_state = RealtimeConnectionState::disconnected();
    TranscriptionCallback m_onTranscription;
    StateCallback m_onState;
};

void TranscriptFeed::SilentAudio::readChannels(std::int64_t micFrom, std::int64_t sysFrom, std::int64_t,
                                               ChannelReads &out) const
{
    out.mic.samples.clear();
    out.sys.samples.clear();
    out.mic.start = out.mic.bufferStart = out.mic.bufferEnd = std::max<std::int64_t>(0, std::min<std::int64_t>(micFrom, 0));
    out.sys.start = out.sys.bufferStart = out.sys.bufferEnd = std::max<std::int64_t>(0, std::min<std::int64_t>(sysFrom, 0));
}

TranscriptFeed::TranscriptFeed(TranscriptionManager &manager)
    : m_manager(manager)
    , m_mic(std::make_shared<Session>())
    , m_system(std::make_shared<Session>())
{
    m_manager.setProactiveAdviceHandler([](QString, QString) -> QCoro::Task<void> { co_return; });
    m_manager.useRealtimeServices(m_mic, m_system);
    m_manager.startTranscribing(&m_audio);
    settle();
}

TranscriptFeed::~TranscriptFeed()
{
    m_manager.stopTranscribing();
}

void TranscriptFeed::userSays(const QString &text)
{
    m_mic->say(text);
}

void TranscriptFeed::otherSays(const QString &text)
{
    m_system->say(text);
}

void TranscriptFeed::settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
