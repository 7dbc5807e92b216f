#include "AudioBufferProvider.h"
#include "FakeAudioSource.h"
#include "KelvrinAPIClient.h"
#include "RecordingClock.h"
#include "StandInServices.h"
#include "TestEnvironment.h"
#include "TranscriptionManager.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

class NoAudio : public AudioBufferProvider
{
public:
    ChannelBuffers getChannelBuffers() const override { return {}; }
    void readChannels(std::int64_t, std::int64_t, std::int64_t, ChannelReads &out) const override { out = {}; }
};

// The manager against the stand-in backend and realtime service: credentials
// are minted per connection for the run's coaching session.
class TranscriptionProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services.setRecording(true);
        ASSERT_TRUE(services.listen());
        QUrl realtime = services.baseUrl();
        realtime.setScheme(QStringLiteral("ws"));
        qputenv("KELVRIN_REALTIME_URL", realtime.toString().toUtf8());
        UserDefaults::standard().remove(QStringLiteral("asrMode"));
        session = services.auth()->createSession(QStringLiteral("ada@example.com"));
        manager.setClock(std::make_shared<RecordingClock>(0.01));
    }
    void TearDown() override { qunsetenv("KELVRIN_REALTIME_URL"); }

    void configure(std::function<std::optional<QString>()> token, std::function<bool()> renew)
    {
        manager.configureProxy(
            std::make_shared<KelvrinAPIClient>(services.baseUrl(), nullptr, HttpCallLimits{.idleTimeout = 2s}),
            [token]() -> QCoro::Task<std::optional<QString>> { co_return token(); },
            [this, renew]() -> QCoro::Task<bool> {
                ++renewals;
                co_return renew();
            });
    }

    StandInServices services;
    FakeAuthService::Session session;
    TranscriptionManager manager;
    NoAudio audio;
    int renewals = 0;
};

} // namespace

TEST_F(TranscriptionProxyTest, BothChannelsConnectWithCredentialsOfTheRunsSession)
{
    configure([this] { return session.accessToken; }, [] { return false; });
    manager.startTranscribing(&audio);
    ASSERT_TRUE(waitUntil([&] { return services.realtime()->openConnectionCount() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return manager.systemRealtimeService()->connectionState().isConnected(); }));
    const auto &minted = services.backend()->mintedSecrets();
    ASSERT_EQ(minted.size(), 2);
    for (const auto &secret : minted)
        EXPECT_EQ(secret.coachingSessionId, manager.coachingSessionId());
    EXPECT_EQ(services.realtime()->connections()[0].authorization, "Bearer " + minted[0].value.toUtf8());
    EXPECT_EQ(services.realtime()->connections()[1].authorization, "Bearer " + minted[1].value.toUtf8());
    EXPECT_EQ(renewals, 0);
    EXPECT_FALSE(manager.lastError().has_value());

    manager.stopTranscribing();
    ASSERT_TRUE(waitUntil([&] { return services.realtime()->openConnectionCount() == 0; }));
    EXPECT_EQ(services.realtime()->connections()[0].closeCode, 1000);
}

TEST_F(TranscriptionProxyTest, ARefusedCredentialIsRenewedOnce)
{
    bool renewed = false;
    services.auth()->expireAccessTokens();
    const auto fresh = services.auth()->createSession(QStringLiteral("ada@example.com"));
    configure([&] { return renewed ? fresh.accessToken : session.accessToken; },
              [&] {
                  renewed = true;
                  return true;
              });
    manager.startTranscribing(&audio);
    ASSERT_TRUE(waitUntil([&] { return manager.systemRealtimeService()->connectionState().isConnected(); }));
    EXPECT_EQ(renewals, 1);
    EXPECT_EQ(services.backend()->mintedSecrets().size(), 2);
}

TEST_F(TranscriptionProxyTest, WithoutACredentialTheRunReportsWhy)
{
    configure([] { return std::nullopt; }, [] { return false; });
    manager.startTranscribing(&audio);
    ASSERT_TRUE(waitUntil([&] { return !manager.isTranscribing(); }));
    // The sessions' state reports are queued: let them land before looking.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(renewals, 1);
    EXPECT_EQ(manager.lastError(),
              std::optional<QString>(QStringLiteral("Live transcription unavailable — Your session has expired. "
                                                    "Check your connection, then stop and start listening to reconnect.")));
    EXPECT_TRUE(services.realtime()->connections().isEmpty());
    EXPECT_TRUE(services.backend()->mintedSecrets().isEmpty());
}

// What stays in lastError is the run's own failure message in plain words:
// neither the session's later state report nor Qt's error text replaces it.
TEST_F(TranscriptionProxyTest, AFailedRunKeepsItsFailureMessageInPlainWords)
{
    const QString refused = TranscriptionManager::liveTranscriptionFailureMessage(
        QStringLiteral("Connection failed: Invalid response from Realtime API"));
    configure([this] { return session.accessToken; }, [] { return false; });

    // The service refuses the opening handshake with HTTP 503.
    services.realtime()->setRefuseConnections(true);
    manager.startTranscribing(&audio);
    ASSERT_TRUE(waitUntil([&] { return !manager.isTranscribing(); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(manager.lastError(), std::optional<QString>(refused));

    // A running microphone stream that cannot come back gives up after its
    // reconnect rounds with the last attempt's message.
    services.realtime()->setRefuseConnections(false);
    FakeAudioSource sound;
    manager.startTranscribing(&sound);
    ASSERT_TRUE(waitUntil([&] { return manager.systemRealtimeService()->connectionState().isConnected(); }));
    services.realtime()->setRefuseConnections(true);
    services.realtime()->dropConnection(services.realtime()->connections().size() - 2);
    ASSERT_TRUE(waitUntil([&] { return manager.realtimeService()->connectionState().isError(); }));
    sound.append(TranscriptionManager::SampleRate, [](std::int64_t) { return 0.2f; }, [](std::int64_t) { return 0.0f; });
    ASSERT_TRUE(waitUntil([&] { return manager.lastError() && manager.lastError()->startsWith("Live transcription"); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(manager.lastError(), std::optional<QString>(refused));
    EXPECT_FALSE(manager.isReconnecting());
    manager.stopTranscribing();
}

// The manager owns its backend client: destroyed while a credential is being
// minted, it ends that call, and the run's coroutines finish with it. Left
// waiting on the backend, they would keep the sessions, and with them the
// token provider, for good.
TEST_F(TranscriptionProxyTest, DestroyingTheManagerMidMintFreesTheRun)
{
    const QString mintPath = QStringLiteral("/v1/realtime/session");
    services.server()->enqueueReply("POST", mintPath, FakeReply::stall());
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> heldByRun = held;
    auto doomed = std::make_unique<TranscriptionManager>();
    doomed->configureProxy(
        std::make_shared<KelvrinAPIClient>(services.baseUrl(), nullptr, HttpCallLimits{.idleTimeout = 60s}),
        [held, token = session.accessToken]() -> QCoro::Task<std::optional<QString>> { co_return token; }, {});
    held.reset();
    doomed->startTranscribing(&audio);
    ASSERT_TRUE(waitUntil([&] { return services.server()->requestsTo(mintPath).size() == 1; }));
    ASSERT_FALSE(heldByRun.expired());

    doomed.reset();
    EXPECT_TRUE(heldByRun.expired());
}

TEST_F(TranscriptionProxyTest, EveryStoredModeResolvesToRealtime)
{
    struct Case {
        std::optional<QString> stored;
        std::optional<QString> storedAfter;
    };
    const Case cases[] = {
        {QStringLiteral("local"), QStringLiteral("realtime")},
        {QStringLiteral("batch"), QStringLiteral("realtime")},
        {QStringLiteral("vad"), QStringLiteral("vad")},
        {QStringLiteral("anything"), QStringLiteral("anything")},
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        if (c.stored)
            UserDefaults::standard().setValue(QStringLiteral("asrMode"), *c.stored);
        else
            UserDefaults::standard().remove(QStringLiteral("asrMode"));
        TranscriptionManager fresh;
        fresh.configureProxy(std::make_shared<KelvrinAPIClient>(services.baseUrl()), {}, {});
        EXPECT_EQ(fresh.transcriptionMode(), TranscriptionManager::TranscriptionMode::Realtime);
        EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("asrMode")), c.storedAfter);
    }
}
