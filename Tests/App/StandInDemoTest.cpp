#include "DemoPunctuation.h"
#include "FakeAuthService.h"
#include "FakeRealtimeService.h"
#include "PocketSphinxRecognizer.h"
#include "StandInServices.h"
#include "SpeechFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QWebSocket>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

TEST(DemoPunctuation, AQuestionWordAtTheStartAddsAQuestionMark)
{
    const char *questions[] = {"what is your budget", "how big is the team", "why now", "when do we start",
                               "where are you based", "who owns security", "which plan fits", "can you share it",
                               "could we meet", "would that work", "do you agree", "does it scale",
                               "did it ship", "is it ready", "are you hiring", "tell me about the role",
                               "What's the timeline", "  HOW   long  "};
    for (const char *q : questions) {
        SCOPED_TRACE(q);
        const QString result = DemoPunctuation::punctuate(QString::fromLatin1(q));
        EXPECT_TRUE(result.endsWith(QLatin1Char('?')));
        EXPECT_EQ(result, QString::fromLatin1(q).simplified() + QLatin1Char('?'));
    }
    const char *statements[] = {"the budget is fixed", "whatever works", "island hopping", "done", ""};
    for (const char *s : statements) {
        SCOPED_TRACE(s);
        EXPECT_EQ(DemoPunctuation::punctuate(QString::fromLatin1(s)), QString::fromLatin1(s).simplified());
    }
    EXPECT_EQ(DemoPunctuation::punctuate(QStringLiteral("is it?")), QStringLiteral("is it?"));
}

// The app keeps history per user: signing in with the same address on a later
// run of the stand-in must be the same user, or earlier calls drop out of view.
TEST(StandInDemo, AnAddressIsTheSameUserInEveryRun)
{
    FakeAuthService firstRun;
    FakeAuthService laterRun;
    const QString ada = firstRun.addAccount(QStringLiteral("Ada@Example.com"));
    EXPECT_EQ(laterRun.addAccount(QStringLiteral("ada@example.com")), ada);
    EXPECT_NE(laterRun.addAccount(QStringLiteral("grace@example.com")), ada);
    EXPECT_FALSE(ada.isEmpty());
}

TEST(StandInDemo, EachSpokenUtteranceBecomesDeltasThenACompletedTranscript)
{
    if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()
        || !QFile::exists(PocketSphinxRecognizer::defaultModelDirectory()))
        GTEST_SKIP() << "needs espeak-ng, sox and pocketsphinx-en-us";

    FakeRealtimeService realtime;
    realtime.setRecognizerFactory([](QObject *parent) { return new PocketSphinxRecognizer(parent); });
    ASSERT_TRUE(realtime.listen());

    // A warm-up sentence, then the numbers, each ended by silence: 24 kHz mono
    // 16-bit, as the app streams it, in a US-English voice as the model expects
    // (the default voice is British and loses half the words).
    const QString dir = TestEnvironment::tempRoot();
    QByteArray pcm;
    const QStringList sentences = {
        QStringLiteral("Good morning, thanks for making the time to talk with me today."),
        QStringLiteral("one two three four five six seven eight nine ten"),
    };
    for (int i = 0; i < sentences.size(); ++i) {
        const QString wav = dir + QStringLiteral("/sentence%1.wav").arg(i);
        const QString raw = dir + QStringLiteral("/sentence%1.raw").arg(i);
        ASSERT_EQ(QProcess::execute(QStringLiteral("espeak-ng"),
                                    {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                                     QStringLiteral("140"), QStringLiteral("-w"), wav, sentences[i]}),
                  0);
        ASSERT_EQ(QProcess::execute(QStringLiteral("sox"),
                                    {wav, QStringLiteral("-r"), QStringLiteral("24000"), QStringLiteral("-c"),
                                     QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                                     QStringLiteral("signed"), QStringLiteral("-t"), QStringLiteral("raw"), raw,
                                     QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("1.5")}),
                  0);
        QFile file(raw);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        pcm += file.readAll();
    }

    QWebSocket client;
    QStringList completed;
    QString deltas;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString &text) {
        const auto event = nlohmann::json::parse(text.toStdString(), nullptr, false);
        const std::string type = event.value("type", std::string());
        if (type == "conversation.item.input_audio_transcription.completed")
            completed.append(QString::fromStdString(event.value("transcript", std::string())));
        else if (type == "conversation.item.input_audio_transcription.delta")
            deltas.append(QString::fromStdString(event.value("delta", std::string())));
    });
    QUrl url = realtime.baseUrl();
    url.setPath(QStringLiteral("/v1/realtime"));
    client.open(url);
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    constexpr qsizetype chunkBytes = 2400 * 2; // 100 ms
    for (qsizetype at = 0; at < pcm.size(); at += chunkBytes) {
        const nlohmann::json append = {{"type", "input_audio_buffer.append"},
                                       {"audio", pcm.mid(at, chunkBytes).toBase64().toStdString()}};
        client.sendTextMessage(QString::fromStdString(append.dump()));
    }

    // Each utterance ends in a completed transcript; the guesses before it
    // arrive as deltas. Past the warm-up, at least half the numbers are heard.
    const auto digitsHeard = [&] { return SpeechFixture::digitWordCount(completed.mid(1).join(QLatin1Char(' '))); };
    EXPECT_TRUE(waitUntil([&] { return digitsHeard() >= 5; }, 60s)) << completed.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(deltas.isEmpty());
    client.close();
}

// The program the run command starts stays up for whole calls: unless a test
// asks for a record, it keeps none of the audio, requests or bodies it receives.
TEST(StandInDemo, WithoutRecordingNothingReceivedIsKept)
{
    FakeRealtimeService realtime;
    ASSERT_TRUE(realtime.listen());
    QWebSocket client;
    QUrl url = realtime.baseUrl();
    url.setPath(QStringLiteral("/v1/realtime"));
    client.open(url);
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.sendTextMessage(QStringLiteral(R"({"type":"session.update","session":{}})"));
    const QByteArray chunk(4800, '\x10');
    constexpr int chunks = 50;
    for (int i = 0; i < chunks; ++i) {
        const nlohmann::json append = {{"type", "input_audio_buffer.append"}, {"audio", chunk.toBase64().toStdString()}};
        client.sendTextMessage(QString::fromStdString(append.dump()));
    }
    ASSERT_TRUE(waitUntil([&] { return !realtime.connections().isEmpty() && realtime.connections()[0].appendCount == chunks; }));
    EXPECT_TRUE(realtime.appends().isEmpty());
    EXPECT_TRUE(realtime.connections()[0].messages.isEmpty());
    client.close();

    StandInServices services;
    ASSERT_TRUE(services.listen());
    QNetworkAccessManager network;
    QNetworkRequest request(services.baseUrl().resolved(QUrl(FakeChatService::path())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer not-a-session");
    std::unique_ptr<QNetworkReply> reply(network.post(request, R"({"messages":[{"role":"user","content":"private"}]})"));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(services.chat()->requestCount(), 1);
    EXPECT_TRUE(services.chat()->received().isEmpty());
    EXPECT_TRUE(services.server()->requests().isEmpty());
}
