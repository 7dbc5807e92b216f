#include "AdvisoryManager.h"
#include "AppModel.h"
#include "DatabaseManager.h"
#include "FakeChatService.h"
#include "FakeServer.h"
#include "KeychainManager.h"
#include "MeetingMinutes.h"
#include "OpenAIAdvisoryService.h"
#include "ScriptedSecretBackend.h"
#include "SummaryGenerationRequest.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class MeetingMinutesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeychainManager::setBackend(std::make_shared<ScriptedSecretBackend>());
        UserDefaults::standard().clear();
        ASSERT_TRUE(folder.isValid());
        database = std::make_unique<DatabaseManager>(folder.filePath(QStringLiteral("minutes.db")));
        model.setPersistsChanges(false);
        chat = server.addModule<FakeChatService>();
        ASSERT_TRUE(server.listen());
        OpenAIAdvisoryService::Configuration config;
        config.endpointOverride = QUrl(server.baseUrl().toString() + FakeChatService::path());
        config.authProvider = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("token"); };
        advisory.setModel(&model);
        advisory.setAdvisoryService(std::make_shared<OpenAIAdvisoryService>(config));
        minutes = std::make_unique<MeetingMinutes>(model, advisory, *database);
    }
    void TearDown() override { KeychainManager::setBackend(nullptr); }

    // One minutes request over `transcript`, answered with `said`, run to its end.
    void askForMinutes(const QString &transcript, const QString &said)
    {
        chat->enqueue(FakeChatService::Answer::deltas({QStringLiteral("## Minutes\n"), said}));
        const MeetingMinutes::Request request = minutes->begin(transcript);
        TestEnvironment::runTask(advisory.generateStreaming(SummaryGenerationRequest::make(transcript, model).advisoryContext(),
                                                            AdvisoryManager::StreamTarget::advisory));
        ASSERT_TRUE(advisory.lastAdvisoryStreamSucceeded());
        minutes->persistGeneratedSummary(request);
    }

    QList<MeetingRecord> records()
    {
        QList<MeetingRecord> result;
        for (const MeetingRecordSummary &summary : database->loadMeetingRecordSummaries())
            result.append(*database->loadMeetingRecord(summary.id));
        return result;
    }

    QTemporaryDir folder;
    std::unique_ptr<DatabaseManager> database;
    AppModel model;
    FakeServer server;
    FakeChatService *chat = nullptr;
    AdvisoryManager advisory;
    std::unique_ptr<MeetingMinutes> minutes;
};

} // namespace

// A call is told by what was said, not by who it is labelled as: a speaker
// named between two minutes requests (or a name found in an introduction)
// leaves one record of the call, which takes the newer minutes and names. A
// call whose speech grew is a record of its own.
TEST_F(MeetingMinutesTest, NamingASpeakerBetweenTwoRequestsKeepsOneRecordOfTheCall)
{
    const QString said = QStringLiteral("[3:00:00 PM] [Me] Shall we start with the budget?\n"
                                        "[3:00:06 PM] [Participant] Yes, it is due on Friday.");
    QString named = said;
    named.replace(QStringLiteral("[Participant]"), QStringLiteral("[Dana Lee]"));
    QString selfNamed = named;
    selfNamed.replace(QStringLiteral("[Me]"), QStringLiteral("[Sam]"));

    askForMinutes(said, QStringLiteral("- First take"));
    ASSERT_EQ(records().size(), 1);
    const MeetingRecord call = records().first();

    for (const QString &relabelled : {named, selfNamed}) {
        askForMinutes(relabelled, QStringLiteral("- With names"));
        const QList<MeetingRecord> stored = records();
        ASSERT_EQ(stored.size(), 1) << relabelled.toStdString();
        EXPECT_EQ(stored.first().id, call.id);
        EXPECT_EQ(stored.first().minutes, QStringLiteral("## Minutes\n- With names"));
        EXPECT_EQ(stored.first().transcript, relabelled);
        EXPECT_EQ(stored.first().createdAt, call.createdAt);
    }

    // The words changed: another record.
    askForMinutes(selfNamed + QStringLiteral("\n[3:00:09 PM] [Dana Lee] And the timeline?"), QStringLiteral("- Grown"));
    EXPECT_EQ(records().size(), 2);
}
