#include "AdvisoryManager.h"
#include "AppModel.h"
#include "DatabaseManager.h"
#include "DemoPunctuation.h"
#include "FakeAuthService.h"
#include "FakeRealtimeService.h"
#include "JDImportController.h"
#include "JDImportView.h"
#include "PocketSphinxRecognizer.h"
#include "PrepExport.h"
#include "ResumeMatchingEngine.h"
#include "ShellFixture.h"
#include "StandInServices.h"
#include "SpeechFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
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

// The run command keeps the stand-in's sessions in a file, so a sign-in of
// one run is still good on the next; what expired or was revoked stays so.
TEST(StandInDemo, KeptSessionsLastAcrossRunsOfTheStandIn)
{
    const QString file = TestEnvironment::tempRoot() + QStringLiteral("/standin-sessions.json");
    QFile::remove(file);
    FakeAuthService firstRun;
    ASSERT_TRUE(firstRun.keepSessionsIn(file));
    const FakeAuthService::Session session = firstRun.createSession(QStringLiteral("ada@example.com"));
    EXPECT_EQ(QFile(file).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());

    FakeAuthService laterRun;
    ASSERT_TRUE(laterRun.keepSessionsIn(file));
    const auto user = laterRun.userForAccessToken(session.accessToken);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, session.user.id);
    EXPECT_EQ(user->email, QStringLiteral("ada@example.com"));
    laterRun.expireAccessTokens();

    FakeAuthService afterExpiry;
    ASSERT_TRUE(afterExpiry.keepSessionsIn(file));
    EXPECT_FALSE(afterExpiry.userForAccessToken(session.accessToken));

    // A file it cannot read is no reason not to run: it starts afresh.
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("{\"access\": [");
    }
    FakeAuthService afterDamage;
    EXPECT_FALSE(afterDamage.keepSessionsIn(file));
    const FakeAuthService::Session fresh = afterDamage.createSession(QStringLiteral("ada@example.com"));
    FakeAuthService next;
    ASSERT_TRUE(next.keepSessionsIn(file));
    EXPECT_TRUE(next.userForAccessToken(fresh.accessToken));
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

namespace {

class StandInDemoApp : public ShellFixture
{
};

bool fromTheStandIn(const QString &text)
{
    return text.contains(QLatin1String("local stand-in"));
}

} // namespace

// A new user's first analysis in the demo: every part the preparation windows
// and exports show is filled from the posting's own words (its pay range only
// when it states one), with resume matches when a resume is set, and each
// text says that the local stand-in wrote it.
TEST_F(StandInDemoApp, TheJobDescriptionAnalysisFillsEveryPartOfThePreparation)
{
    ResumeMatchingEngine::install(); // as the app's start does
    AppDelegate &app = makeApp();
    app.launch();
    signIn();
    AppModel &model = app.model();
    JDImportController controller(&model, &app.advisoryManager());

    struct Case
    {
        const char *name;
        QString posting;
        QString resume;
        std::optional<QString> salary;
        QStringList frameworks;
        QString role; // quoted in the first-90-days question
    };
    const Case cases[] = {
        {"a range, frameworks and a resume",
         QStringLiteral("Head of Cloud Security\n"
                        "Lead incident response and cloud compliance (SOC 2, ISO 27001) on a $2M budget.\n"
                        "Base salary $180,000 \u2013 $220,000 plus an annual bonus of 20%. Equity in RSUs."),
         QStringLiteral("Director of Security - Acme Corp\n"
                        "Led a team of 12 engineers through a cloud migration and SOC 2 compliance.\n"
                        "Reduced incidents by 40% and managed a $3M budget.\n"),
         QStringLiteral("$180,000 \u2013 $220,000"), {QStringLiteral("SOC 2"), QStringLiteral("ISO 27001")},
         QStringLiteral("\u201CHead of Cloud Security\u201D")},
        {"no range, no resume, carriage returns",
         QStringLiteral("Security Engineer\rHarden the build pipeline.\r5-7 years of experience."), QString(),
         std::nullopt, {}, QStringLiteral("\u201CSecurity Engineer\u201D")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.setResumeContent(c.resume);
        controller.setJdText(c.posting);
        QSignalSpy finished(&controller, &JDImportController::analysisFinished);
        controller.analyzeJD();
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 20s));
        ASSERT_FALSE(controller.importError()) << controller.importError()->toStdString();
        const std::optional<JDAnalysis> analysis = model.jdAnalysis();
        ASSERT_TRUE(analysis);

        ASSERT_FALSE(analysis->strategicChallenges.isEmpty());
        for (const QString &challenge : analysis->strategicChallenges)
            EXPECT_TRUE(fromTheStandIn(challenge)) << challenge.toStdString();
        ASSERT_FALSE(analysis->starPrompts.isEmpty());
        for (const STARPrompt &prompt : analysis->starPrompts) {
            EXPECT_TRUE(fromTheStandIn(prompt.situation)) << prompt.situation.toStdString();
            EXPECT_FALSE(prompt.question.trimmed().isEmpty());
        }
        ASSERT_GE(analysis->predictedQuestions.size(), 3);
        QStringList categories;
        for (const InterviewQuestion &question : analysis->predictedQuestions) {
            EXPECT_FALSE(question.question().trimmed().isEmpty());
            EXPECT_TRUE(fromTheStandIn(question.reasoning())) << question.reasoning().toStdString();
            EXPECT_FALSE(question.starApproach().isEmpty());
            EXPECT_NE(PrepExport::categoryColorName(question.category()), QStringLiteral("gray"))
                << "a category the window colours: " << question.category().toStdString();
            categories.append(question.category());
        }
        EXPECT_EQ(QSet<QString>(categories.begin(), categories.end()).size(), categories.size());
        EXPECT_TRUE(std::any_of(analysis->predictedQuestions.cbegin(), analysis->predictedQuestions.cend(),
                                [&](const InterviewQuestion &q) { return q.question().contains(c.role); }))
            << "the posting's first line names the role";
        EXPECT_EQ(analysis->regulatoryFrameworks, c.frameworks);
        EXPECT_FALSE(analysis->executiveTone.isEmpty());
        EXPECT_TRUE(fromTheStandIn(analysis->companyIntel));
        EXPECT_EQ(analysis->compensationIntel.salaryRange, c.salary);
        EXPECT_TRUE(fromTheStandIn(analysis->compensationIntel.negotiationContext));
        if (c.salary) {
            EXPECT_TRUE(model.compensationIntel().contains(*c.salary)) << model.compensationIntel().toStdString();
            EXPECT_TRUE(analysis->compensationIntel.equityMentioned);
            EXPECT_TRUE(analysis->compensationIntel.bonusStructure.value_or(QString()).contains(QLatin1String("bonus")));
        }
        EXPECT_EQ(model.resumeMatches().isEmpty(), c.resume.isEmpty());

        // The "Interview Preparation" export and the saved session's export
        // carry every part.
        const QString prep = PrepExport::interviewPrepMarkdown(analysis->predictedQuestions, model.salaryGuidance(),
                                                               model.resumeMatches(), QDateTime::currentDateTime(),
                                                               QLocale::c());
        EXPECT_TRUE(prep.contains(QLatin1String("## Predicted Questions"))) << prep.toStdString();
        EXPECT_EQ(prep.contains(QLatin1String("**Your experience match**")), !c.resume.isEmpty()) << prep.toStdString();
        const QList<JDSession> sessions = app.database().loadJDSessions();
        const auto session = std::find_if(sessions.cbegin(), sessions.cend(), [&](const JDSession &s) {
            return s.rawJobDescription == c.posting.trimmed();
        });
        ASSERT_NE(session, sessions.cend());
        const QString exported = PrepExport::sessionMarkdown(*session, QLocale::c());
        for (const char *section : {"### Strategic Challenges", "### STAR Prompts", "### Predicted Interview Questions"})
            EXPECT_TRUE(exported.contains(QLatin1String(section))) << section;
        EXPECT_EQ(exported.contains(QLatin1String("### Regulatory Frameworks")), !c.frameworks.isEmpty());
        EXPECT_EQ(exported.contains(QLatin1String("- **Salary Range**: ")), c.salary.has_value());

        // The sheet's "Analysis results" lists them.
        JDImportView view(&controller);
        QStringList shown;
        for (const QLabel *label : view.findChildren<QLabel *>())
            shown.append(label->text());
        for (const char *heading : {"Strategic Challenges", "STAR Story Prompts"})
            EXPECT_TRUE(shown.contains(QLatin1String(heading))) << heading;
        bool questionsReady = false;
        for (const QPushButton *button : view.findChildren<QPushButton *>())
            questionsReady |= button->text()
                == QStringLiteral("%1 predicted questions ready").arg(analysis->predictedQuestions.size());
        EXPECT_TRUE(questionsReady);
    }
}
