#include "AppVersion.h"
#include "FakeRealtimeService.h"
#include "RealtimeEndpoint.h"
#include "RealtimeTranscriptionService.h"
#include "TestEnvironment.h"
#include "TricklingServer.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <memory>

using namespace std::chrono_literals;
using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

class MintFailure : public UserFacingError
{
public:
    QString description() const override { return QStringLiteral("The backend is down."); }
};

RealtimeTranscriptionService::SecretProvider fixedSecret(const QString &secret)
{
    return [secret]() -> QCoro::Task<QString> { co_return secret; };
}

QString errorText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const UserFacingError &error) {
        return error.description();
    }
    return QStringLiteral("<no error>");
}

class RealtimeClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.setRecording(true);
        ASSERT_TRUE(server.listen());
    }

    RealtimeTranscriptionService &makeClient(RealtimeTranscriptionService::Timings timings = {2000ms, 2000ms, 5000ms},
                                             RealtimeTranscriptionService::SecretProvider secrets = fixedSecret("ek_test"))
    {
        client = std::make_unique<RealtimeTranscriptionService>(
            QString(), std::move(secrets), RealtimeEndpoint::forBase(server.baseUrl()), timings);
        client->setOnStateChange([this](const RealtimeConnectionState &state) { states.push_back(state); });
        client->setOnTranscription([this](const QString &text, const QString &tag) { transcripts.push_back({text, tag}); });
        return *client;
    }

    void connectClient()
    {
        runTask(client->connect());
        ASSERT_TRUE(client->connectionState().isConnected());
    }

    FakeRealtimeService server;
    std::unique_ptr<RealtimeTranscriptionService> client;
    std::vector<RealtimeConnectionState> states;
    std::vector<std::pair<QString, QString>> transcripts;
};

} // namespace



TEST_F(RealtimeClientTest, ConnectsWithTheSecretAndSendsTheExactConfiguration)
{
    makeClient();
    connectClient();

    ASSERT_EQ(server.connections().size(), 1);
    const auto &connection = server.connections().first();
    EXPECT_EQ(connection.authorization, QByteArray("Bearer ek_test"));
    EXPECT_EQ(connection.userAgent, AppVersion::userAgent());
    EXPECT_EQ(connection.path, QStringLiteral("/v1/realtime"));
    EXPECT_EQ(connection.query, QStringLiteral("intent=transcription"));
    ASSERT_EQ(connection.messages.size(), 1);
    EXPECT_EQ(connection.messages.first().toStdString(),
              R"({"type":"session.update","session":{"type":"transcription","audio":{"input":{)"
              R"("format":{"type":"audio/pcm","rate":24000},)"
              R"("transcription":{"model":"gpt-4o-transcribe","language":"en"},)"
              R"("turn_detection":{"type":"server_vad","threshold":0.3,"prefix_padding_ms":300,"silence_duration_ms":500}}}}})");
    EXPECT_EQ(states, (std::vector{RealtimeConnectionState::connecting(), RealtimeConnectionState::connected()}));
    EXPECT_TRUE(client->isSessionReady());
}

TEST_F(RealtimeClientTest, AppendsCarryEachChunkAsBase64Pcm)
{
    makeClient();
    connectClient();

    std::vector<std::vector<float>> chunks;
    for (int c = 0; c < 3; ++c) {
        std::vector<float> chunk(2400);
        for (int i = 0; i < 2400; ++i)
            chunk[std::size_t(i)] = std::sin(float(c * 2400 + i) * 0.01f) * 0.8f;
        chunks.push_back(chunk);
        runTask(client->sendAudio(chunk, 24000));
    }
    ASSERT_TRUE(waitUntil([&] { return server.appends().size() == 3; }));
    for (int c = 0; c < 3; ++c) {
        const auto &append = server.appends()[c];
        EXPECT_EQ(append.audioText.size(), 6400);
        ASSERT_EQ(append.samples.size(), 2400u);
        for (std::size_t i = 0; i < 2400; ++i)
            ASSERT_EQ(append.samples[i], RealtimeTranscriptionService::toPcm16(chunks[std::size_t(c)][i]));
    }
    // Nothing but appends follows the configuration.
    EXPECT_EQ(server.connections().first().messages.size(), 1);
}

TEST(RealtimeClientConversion, SamplesBecomeClampedSixteenBitValues)
{
    struct Case {
        float sample;
        qint16 expected;
    };
    const Case cases[] = {{0.5f, 16383}, {-0.5f, -16383}, {1.0f, 32767}, {1.5f, 32767}, {-1.0f, -32767},
                          {-2.0f, -32767}, {0.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 32767}};
    for (const auto &c : cases)
        EXPECT_EQ(RealtimeTranscriptionService::toPcm16(c.sample), c.expected) << c.sample;

    // Little-endian bytes: 16383 = 0x3FFF, -16383 = 0xC001.
    const std::vector<float> pair{0.5f, -0.5f};
    EXPECT_EQ(QByteArray::fromBase64(RealtimeTranscriptionService::encodePcm16Base64(pair)),
              QByteArray::fromHex("ff3f01c0"));
    EXPECT_EQ(RealtimeTranscriptionService::makeAppendMessage({}),
              QByteArray(R"({"type":"input_audio_buffer.append","audio":""})"));
}

TEST(RealtimeClientConversion, ResamplesTwentyFourToSixteenKilohertz)
{
    using V = std::vector<float>;
    EXPECT_EQ(RealtimeTranscriptionService::resample24kTo16k(V{}), V{});
    EXPECT_EQ(RealtimeTranscriptionService::resample24kTo16k(V{1.0f}), V{});
    EXPECT_EQ(RealtimeTranscriptionService::resample24kTo16k(V{1.0f, 2.0f}), V{1.0f});
    EXPECT_EQ(RealtimeTranscriptionService::resample24kTo16k(V{1.0f, 2.0f, 4.0f}), (V{1.0f, 3.0f}));
    EXPECT_EQ(RealtimeTranscriptionService::resample24kTo16k(V(9, 0.25f)).size(), 6u);
}

TEST(RealtimeClientConversion, ResamplesLongRecordingsExactly)
{
    // 6.25 minutes at 24 kHz: read positions pass 2^23, where a single-precision
    // position can no longer hold the half-sample step.
    constexpr std::size_t n = 9'000'000;
    std::vector<float> input(n);
    for (std::size_t j = 0; j < n; ++j)
        input[j] = float(j % 2);
    const std::vector<float> output = RealtimeTranscriptionService::resample24kTo16k(input);
    ASSERT_EQ(output.size(), 2 * n / 3);
    std::size_t wrong = 0;
    std::size_t firstWrong = output.size();
    for (std::size_t i = 0; i < output.size(); ++i) {
        const float expected = i % 2 == 0 ? input[3 * i / 2] : 0.5f;
        if (output[i] != expected && wrong++ == 0)
            firstWrong = i;
    }
    EXPECT_EQ(wrong, 0u) << "first wrong output sample: " << firstWrong;
}

TEST_F(RealtimeClientTest, HandlesEachTranscriptEvent)
{
    struct Case {
        const char *event;
        std::vector<std::pair<QString, QString>> expected;
        bool binary = false;
    };
    const QString speaker = QStringLiteral("Speaker");
    const std::vector<Case> cases = {
        {R"({"type":"conversation.item.input_audio_transcription.delta","delta":"Hel"})", {{"Hel", ""}}},
        {R"({"type":"conversation.item.input_audio_transcription.delta","delta":""})", {}},
        {R"({"type":"conversation.item.input_audio_transcription.delta"})", {}},
        {R"({"type":"conversation.item.input_audio_transcription.completed","transcript":" Hello. "})",
         {{" Hello. ", speaker}}},
        {R"({"type":"conversation.item.input_audio_transcription.completed","transcript":""})", {}},
        {R"({"type":"conversation.item.input_audio_transcription.failed","error":{"code":"x","message":"y"}})", {}},
        {R"({"type":"transcription.delta","delta":"alt"})", {{"alt", ""}}},
        {R"({"type":"transcription.completed","transcript":"one","text":"two"})", {{"one", speaker}, {"two", speaker}}},
        {R"({"type":"transcription","text":"plain"})", {{"plain", speaker}}},
        {R"({"type":"response.audio_transcript.delta","delta":"r"})", {{"r", ""}}},
        {R"({"type":"response.audio_transcript.done","transcript":"done"})", {{"done", speaker}}},
        {R"({"type":"conversation.item.input_audio_transcription.delta","delta":"bin"})", {{"bin", ""}}, true},
        {R"([{"type":"conversation.item.input_audio_transcription.delta","delta":"array"}])", {}},
        {R"({"delta":"no type"})", {}},
        {R"({"type":"input_audio_buffer.speech_started","audio_start_ms":5})", {}},
        {R"({"type":"input_audio_buffer.committed","item_id":"i"})", {}},
        {R"({"type":"rate_limits.updated","rate_limits":[{"name":"requests","remaining":3}]})", {}},
        {R"({"type":"something.else"})", {}},
        {R"({"type":"error"})", {}},
        {R"({"type":"error","error":{"code":"no message"}})", {}},
        {"not json at all", {}},
    };
    makeClient();
    connectClient();
    const std::size_t statesBefore = states.size();
    for (const auto &c : cases) {
        transcripts.clear();
        if (c.binary)
            server.sendBinary(0, QByteArray(c.event));
        else
            server.sendText(0, QByteArray(c.event));
        // A marker delta after each event shows when the event has been handled.
        server.sendText(0, R"({"type":"transcription.delta","delta":"#"})");
        ASSERT_TRUE(waitUntil([&] { return !transcripts.empty() && transcripts.back().first == "#"; })) << c.event;
        transcripts.pop_back();
        EXPECT_EQ(transcripts, c.expected) << c.event;
    }
    EXPECT_EQ(states.size(), statesBefore) << "no event of the table changes the state";
    EXPECT_TRUE(client->connectionState().isConnected());
}

TEST_F(RealtimeClientTest, RefusesOverDeepEventsAndGoesOn)
{
    const auto nested = [](int depth) {
        return QByteArray(depth, '[') + QByteArray(depth, ']');
    };
    struct Case {
        const char *name;
        QByteArray event;
        std::vector<std::pair<QString, QString>> expected;
    };
    const std::vector<Case> cases = {
        // Both would be printed whole by their error or settings log line.
        {"deep member of a faulty delta",
         R"({"type":"conversation.item.input_audio_transcription.delta","delta":"","x":)" + nested(120000) + "}", {}},
        {"deep session settings", R"({"type":"session.created","session":{"x":)" + nested(120000) + "}}", {}},
        // Brackets inside a text are not nesting.
        {"brackets in a text", R"({"type":"transcription.delta","delta":")" + nested(500) + R"("})",
         {{QString::fromLatin1(nested(500)), ""}}},
        {"ordinary depth", R"({"type":"transcription.delta","delta":"ok","x":)" + nested(20) + "}", {{"ok", ""}}},
    };
    makeClient();
    connectClient();
    for (const auto &c : cases) {
        transcripts.clear();
        server.sendText(0, c.event);
        server.sendText(0, R"({"type":"transcription.delta","delta":"#"})");
        ASSERT_TRUE(waitUntil([&] { return !transcripts.empty() && transcripts.back().first == "#"; })) << c.name;
        transcripts.pop_back();
        EXPECT_EQ(transcripts, c.expected) << c.name;
    }
    EXPECT_TRUE(client->connectionState().isConnected());
}

// An event far over any real one's size is refused as its frames arrive,
// whole or in fragments, and the connection fails: nothing of it is
// assembled, parsed or delivered.
TEST_F(RealtimeClientTest, AnOversizedEventFailsTheConnection)
{
    const QByteArray oversized =
        R"({"type":"transcription.delta","delta":")" + QByteArray(300 * 1024, 'a') + R"("})";
    for (const qint64 frameSize : {qint64(1024 * 1024), qint64(64 * 1024)}) {
        SCOPED_TRACE(frameSize);
        states.clear();
        transcripts.clear();
        makeClient();
        connectClient();
        const int connection = int(server.connections().size()) - 1;
        server.connections().at(connection).socket->setOutgoingFrameSize(quint64(frameSize));
        server.sendText(connection, oversized);
        ASSERT_TRUE(waitUntil([&] { return client->connectionState().isError(); }));
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back(), client->connectionState());
        EXPECT_FALSE(client->connectionState().message().isEmpty());
        EXPECT_TRUE(transcripts.empty());
    }
}

// A server that answers the opening handshake with a status line that never
// ends holds the connect until the handshake time-out, and no longer; the
// client stops taking its bytes once it holds a little more than the largest
// event, rather than store the line for the whole wait.
TEST_F(RealtimeClientTest, AnEndlessHandshakeLineIsHeldOnlyToItsBound)
{
    TricklingServer flood(TricklingServer::Pace::flood, "HTTP/1.1 101 Switching Protocols");
    ASSERT_TRUE(flood.listen());
    client = std::make_unique<RealtimeTranscriptionService>(QString(), fixedSecret("ek_test"),
                                                            RealtimeEndpoint::forBase(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(flood.baseUrl().port()))),
                                                            RealtimeTranscriptionService::Timings{5000ms, 5000ms, 1500ms});
    EXPECT_EQ(errorText([&] { runTask(client->connect()); }).toStdString(),
              "Connection failed: The connection timed out.");
    EXPECT_EQ(flood.requestCount(), 1);
    // What the client holds and the system's socket buffers: about 4 MB here,
    // where storing the line took 16-19 MB in the same time.
    EXPECT_LT(flood.bytesSent(), 8 * 1024 * 1024);
    EXPECT_TRUE(waitUntil([&] { return flood.openConnections() == 0; }));
}

TEST_F(RealtimeClientTest, MeasuresLatencyOnlyForTheFirstDeltaAfterSpeechStops)
{
    makeClient();
    connectClient();
    server.sendText(0, R"({"type":"input_audio_buffer.speech_stopped","audio_end_ms":900})");
    server.sendText(0, R"({"type":"conversation.item.input_audio_transcription.delta","delta":""})");
    server.sendText(0, R"({"type":"conversation.item.input_audio_transcription.delta","delta":"a"})");
    ASSERT_TRUE(waitUntil([&] { return transcripts.size() == 1; }));
    ASSERT_TRUE(client->lastTTFBMs().has_value());
    EXPECT_GE(*client->lastTTFBMs(), 0);
}

TEST_F(RealtimeClientTest, ErrorBeforeSessionCreatedFailsTheConnect)
{
    server.setErrorOnOpen(QStringLiteral("Invalid API key"));
    makeClient();
    EXPECT_EQ(errorText([&] { runTask(client->connect()); }), QStringLiteral("Connection failed: Invalid API key"));
    EXPECT_EQ(states, (std::vector{RealtimeConnectionState::connecting(),
                                   RealtimeConnectionState::error(QStringLiteral("Invalid API key")),
                                   RealtimeConnectionState::disconnected()}));
    ASSERT_TRUE(waitUntil([&] { return server.openConnectionCount() == 0; }));
}

TEST_F(RealtimeClientTest, ErrorBeforeTheConfigurationIsConfirmedFailsTheConnect)
{
    server.setErrorOnConfiguration(QStringLiteral("Unsupported model"));
    makeClient();
    EXPECT_EQ(errorText([&] { runTask(client->connect()); }), QStringLiteral("Connection failed: Unsupported model"));
    EXPECT_TRUE(client->connectionState().isDisconnected());
    ASSERT_TRUE(waitUntil([&] { return server.openConnectionCount() == 0; }));
    ASSERT_EQ(server.connections().first().closeCode, 1000);
}

TEST_F(RealtimeClientTest, ADropBeforeTheConfigurationIsConfirmedFailsAndCloses)
{
    server.setDropAfterSessionCreated(true);
    makeClient();
    const QString text = errorText([&] { runTask(client->connect()); });
    EXPECT_NE(text, QStringLiteral("<no error>"));
    EXPECT_TRUE(client->connectionState().isDisconnected());
    EXPECT_EQ(states.back(), RealtimeConnectionState::disconnected());
    EXPECT_FALSE(client->isSessionReady());
}

TEST_F(RealtimeClientTest, GivesUpWhenSessionCreatedNeverComes)
{
    server.setOmitSessionCreated(true);
    makeClient({150ms, 150ms, 5000ms});
    EXPECT_EQ(errorText([&] { runTask(client->connect()); }),
              QStringLiteral("Connection failed: No session.created within 10s (check that this key has Realtime API access)"));
    EXPECT_EQ(states.back(), RealtimeConnectionState::disconnected());
    ASSERT_TRUE(waitUntil([&] { return server.openConnectionCount() == 0; }));
}

TEST_F(RealtimeClientTest, ProceedsWithoutSessionUpdated)
{
    server.setOmitSessionUpdated(true);
    makeClient({2000ms, 150ms, 5000ms});
    connectClient();
    EXPECT_TRUE(client->isSessionReady());
    runTask(client->sendAudio(std::vector<float>(10, 0.1f), 24000));
    ASSERT_TRUE(waitUntil([&] { return server.appends().size() == 1; }));
}

TEST_F(RealtimeClientTest, LateSessionEventsWithinTheWaitsAreAccepted)
{
    server.setSessionCreatedDelay(100ms);
    server.setSessionUpdatedDelay(100ms);
    makeClient({1000ms, 1000ms, 5000ms});
    connectClient();
}

TEST_F(RealtimeClientTest, MintFailureReportsErrorThenDisconnectedAndRethrows)
{
    makeClient({}, []() -> QCoro::Task<QString> {
        co_await QCoro::sleepFor(1ms);
        throw MintFailure();
    });
    bool caught = false;
    try {
        runTask(client->connect());
    } catch (const MintFailure &) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(states, (std::vector{RealtimeConnectionState::connecting(),
                                   RealtimeConnectionState::error(
                                       QStringLiteral("Couldn't mint realtime session: The backend is down.")),
                                   RealtimeConnectionState::disconnected()}));
    EXPECT_TRUE(server.connections().isEmpty());
}

TEST_F(RealtimeClientTest, DisconnectWhileMintingOpensNoSocket)
{
    makeClient({}, []() -> QCoro::Task<QString> {
        co_await QCoro::sleepFor(50ms);
        co_return QStringLiteral("late");
    });
    auto connecting = client->connect();
    client->disconnect();
    EXPECT_EQ(errorText([&] { runTask(std::move(connecting)); }), QStringLiteral("WebSocket not connected"));
    EXPECT_TRUE(server.connections().isEmpty());
    EXPECT_TRUE(client->connectionState().isDisconnected());
}

TEST_F(RealtimeClientTest, DisconnectDuringASessionWaitEndsItAsNotConnected)
{
    server.setOmitSessionCreated(true);
    makeClient({10000ms, 3000ms, 5000ms});
    auto connecting = client->connect();
    ASSERT_TRUE(waitUntil([&] { return server.connections().size() == 1; }));
    client->disconnect();
    EXPECT_EQ(errorText([&] { runTask(std::move(connecting), 1000ms); }), QStringLiteral("WebSocket not connected"));
    EXPECT_TRUE(client->connectionState().isDisconnected());
}

TEST_F(RealtimeClientTest, ConnectIsIgnoredUnlessDisconnected)
{
    makeClient();
    connectClient();
    const auto statesBefore = states.size();
    runTask(client->connect());
    EXPECT_EQ(states.size(), statesBefore);
    EXPECT_EQ(server.connections().size(), 1);

    server.dropConnection(0);
    ASSERT_TRUE(waitUntil([&] { return client->connectionState().isError(); }));
    const auto errorStates = states.size();
    runTask(client->connect());
    EXPECT_EQ(states.size(), errorStates);
    EXPECT_EQ(server.connections().size(), 1);
    EXPECT_TRUE(client->connectionState().isError());
}

TEST_F(RealtimeClientTest, SendAudioRequiresAConfiguredSession)
{
    server.setSessionUpdatedDelay(300ms);
    makeClient({2000ms, 2000ms, 5000ms});
    EXPECT_EQ(errorText([&] { runTask(client->sendAudio({0.1f}, 24000)); }), QStringLiteral("WebSocket not connected"));
    auto connecting = client->connect();
    ASSERT_TRUE(waitUntil([&] { return server.connections().size() == 1 && !server.connections()[0].messages.isEmpty(); }));
    EXPECT_TRUE(client->connectionState().isConnecting());
    EXPECT_EQ(errorText([&] { runTask(client->sendAudio({0.1f}, 24000)); }), QStringLiteral("WebSocket not connected"));
    runTask(std::move(connecting));
    runTask(client->sendAudio({0.1f}, 24000));
}

TEST_F(RealtimeClientTest, ServerDropBecomesAnErrorStateUntilReconnected)
{
    int mints = 0;
    makeClient({}, [&mints]() -> QCoro::Task<QString> { co_return QStringLiteral("ek_%1").arg(++mints); });
    connectClient();
    server.dropConnection(0);
    ASSERT_TRUE(waitUntil([&] { return client->connectionState().isError(); }));
    EXPECT_FALSE(client->connectionState().message().isEmpty());
    EXPECT_EQ(states.back(), client->connectionState());
    EXPECT_EQ(errorText([&] { runTask(client->sendAudio({0.1f}, 24000)); }), QStringLiteral("WebSocket not connected"));

    client->disconnect();
    connectClient();
    ASSERT_EQ(server.connections().size(), 2);
    EXPECT_EQ(server.connections()[1].authorization, QByteArray("Bearer ek_2"));
    runTask(client->sendAudio({0.1f}, 24000));
    ASSERT_TRUE(waitUntil([&] { return server.appends().size() == 1; }));
    EXPECT_EQ(server.appends().first().connection, 1);
}

// A server that ends the stream sends its last events before the close, and
// TCP keeps that order: the client must hear every one of them before it hears
// of the drop. Several megabytes of events make sure some are still queued when
// the server closes, while the client's audio keeps arriving.
TEST_F(RealtimeClientTest, AServerDropDeliversEveryEventSentBeforeIt)
{
    makeClient();
    connectClient();
    constexpr int events = 400;
    const std::string words(8 * 1024, 'w');
    for (int i = 0; i < events; ++i) {
        const nlohmann::json event = {{"type", "conversation.item.input_audio_transcription.completed"},
                                      {"item_id", "item_" + std::to_string(i)},
                                      {"transcript", std::to_string(i) + words}};
        server.sendText(0, QByteArray::fromStdString(event.dump()));
    }
    server.dropConnection(0);
    runTask(client->sendAudio(std::vector<float>(24000, 0.1f), 24000));
    ASSERT_TRUE(waitUntil([&] { return client->connectionState().isError(); }, 30s));
    ASSERT_EQ(transcripts.size(), std::size_t(events));
    EXPECT_TRUE(transcripts.back().first.startsWith(QString::number(events - 1) + QLatin1Char('w')));
}

TEST_F(RealtimeClientTest, DisconnectClosesWithNormalClosureAndAlwaysReports)
{
    makeClient();
    connectClient();
    client->disconnect();
    ASSERT_TRUE(waitUntil([&] { return server.openConnectionCount() == 0; }));
    EXPECT_EQ(server.connections().first().closeCode, 1000);
    EXPECT_EQ(states.back(), RealtimeConnectionState::disconnected());
    const auto before = states.size();
    client->disconnect();
    EXPECT_EQ(states.size(), before + 1);
    EXPECT_EQ(states.back(), RealtimeConnectionState::disconnected());
}

TEST_F(RealtimeClientTest, OldSocketNeverReportsIntoTheNextConnection)
{
    makeClient();
    connectClient();
    client->disconnect();
    connectClient();
    ASSERT_EQ(server.connections().size(), 2);
    // Whatever the first socket still delivers is not heard.
    server.sendText(0, R"({"type":"error","error":{"message":"stale"}})");
    server.sendText(0, R"({"type":"transcription.delta","delta":"stale"})");
    server.sendText(1, R"({"type":"transcription.delta","delta":"fresh"})");
    ASSERT_TRUE(waitUntil([&] { return !transcripts.empty(); }));
    EXPECT_EQ(transcripts, (std::vector<std::pair<QString, QString>>{{"fresh", ""}}));
    EXPECT_TRUE(client->connectionState().isConnected());
}

TEST_F(RealtimeClientTest, RefusedConnectionFailsTheConnect)
{
    server.setRefuseConnections(true);
    makeClient();
    const QString text = errorText([&] { runTask(client->connect()); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("Connection failed: "))) << text.toStdString();
    EXPECT_TRUE(client->connectionState().isDisconnected());
}

TEST(RealtimeEndpointTest, AcceptsSecureOrLoopbackAddressesOnly)
{
    EXPECT_EQ(RealtimeEndpoint::forBase(QUrl("ws://127.0.0.1:4567")).toString(),
              QStringLiteral("ws://127.0.0.1:4567/v1/realtime?intent=transcription"));
    EXPECT_EQ(RealtimeEndpoint::forBase(QUrl("wss://stt.example.com/other")).toString(),
              QStringLiteral("wss://stt.example.com/v1/realtime?intent=transcription"));
    EXPECT_EQ(RealtimeEndpoint::forBase(QUrl("ws://stt.example.com")).host(), QStringLiteral("api.openai.com"));
    EXPECT_EQ(RealtimeEndpoint::forBase(QUrl("http://localhost")).host(), QStringLiteral("api.openai.com"));
}
