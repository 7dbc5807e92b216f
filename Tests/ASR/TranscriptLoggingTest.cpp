#include "FakeRealtimeService.h"
#include "LogCapture.h"
#include "RealtimeEndpoint.h"
#include "RealtimeTranscriptionService.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

using namespace std::chrono_literals;

namespace {

// What the other side said must not reach the log unless debug lines are
// asked for: a desktop session keeps stderr in the journal.
TEST(TranscriptLogging, TheLiveTranscriptStaysOutOfTheLogByDefault)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES") || qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
        GTEST_SKIP() << "logging rules come from the environment";
    FakeRealtimeService server;
    server.setRecording(true);
    ASSERT_TRUE(server.listen());
    RealtimeTranscriptionService client(
        QString(), []() -> QCoro::Task<QString> { co_return QStringLiteral("ek_test"); },
        RealtimeEndpoint::forBase(server.baseUrl()), {2000ms, 2000ms, 5000ms});
    QStringList heard;
    client.setOnTranscription([&](const QString &text, const QString &) { heard.append(text); });
    TestEnvironment::runTask(client.connect());
    ASSERT_TRUE(client.connectionState().isConnected());

    const auto hear = [&](const QByteArray &secret) {
        heard.clear();
        server.sendText(0, R"({"type":"conversation.item.input_audio_transcription.delta","delta":")" + secret
                               + R"("})");
        server.sendText(0, R"({"type":"conversation.item.input_audio_transcription.completed","transcript":")"
                               + secret + R"("})");
        server.sendText(0, R"({"type":"transcription.completed","transcript":")" + secret + R"("})");
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return heard.size() == 3; }));
    };

    {
        LogCapture capture;
        hear("our merger closes friday");
        EXPECT_TRUE(capture.ourMessagesContaining(QStringLiteral("merger")).isEmpty());
        EXPECT_TRUE(capture.ourMessagesContaining(QStringLiteral("WS RECV")).isEmpty());
    }

    // Asked for, the debug lines carry it (so the check above can see them).
    QLoggingCategory::setFilterRules(QStringLiteral("com.kelvrin.app.*.debug=true"));
    {
        LogCapture capture;
        hear("the layoffs start monday");
        const auto lines = capture.ourMessagesContaining(QStringLiteral("layoffs"));
        EXPECT_FALSE(lines.isEmpty());
        for (const auto &line : lines)
            EXPECT_EQ(line.type, QtDebugMsg) << line.text.toStdString();
    }
    QLoggingCategory::setFilterRules(QString());
    client.disconnect();
}

} // namespace
