#include "StorageTestSupport.h"

#include "TranscriptRetention.h"
#include "UserDefaults.h"

#include <QFile>
#include <QTimeZone>

#include <nlohmann/json.hpp>

namespace {

const QDateTime kBase = QDateTime(QDate(2026, 1, 15), QTime(9, 30, 15, 250), Qt::UTC);

qint64 scalar(DatabaseManager &db, const QString &sql)
{
    return db.dbQueue().inDatabase([&](SqliteConnection &c) {
        SqliteStatement select = c.prepare(sql);
        select.step();
        return select.int64(0);
    });
}

} // namespace

class DatabaseRecordsTest : public StorageTest
{
protected:
    void SetUp() override { m_db = std::make_unique<DatabaseManager>(path()); }
    std::unique_ptr<DatabaseManager> m_db;
};

TEST_F(DatabaseRecordsTest, JDSessionRoundTripsWithDatesAndOptionalColumns)
{
    const JDSession full{QStringLiteral("7D3C1E2A-0000-4000-8000-000000000001"),
                         QStringLiteral("Chief Information Security Officer"),
                         QStringLiteral("We need a CISO.\nLine two — with ünïcödé"),
                         QStringLiteral("Company intel"),
                         QStringLiteral("Comp intel"),
                         QStringLiteral(R"({"strategicChallenges":["a"],"nested":{"k":[1,2,3]}})"),
                         // Given in another zone; stored and read back as the same instant.
                         kBase.toTimeZone(QTimeZone(-7 * 3600)),
                         kBase.addMSecs(1)};
    const JDSession bare{QStringLiteral("bare"), QStringLiteral("t"), QStringLiteral("jd"), std::nullopt,
                         std::nullopt, std::nullopt, kBase, kBase};
    m_db->saveJDSession(full);
    m_db->saveJDSession(bare);

    const auto loaded = m_db->loadJDSessions();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded.at(0), full);
    EXPECT_EQ(loaded.at(0).createdAt.toMSecsSinceEpoch(), kBase.toMSecsSinceEpoch());
    EXPECT_EQ(loaded.at(1), bare);
    EXPECT_EQ(scalar(*m_db, QStringLiteral("SELECT COUNT(*) FROM jd_sessions WHERE createdAt = "
                                           "'2026-01-15 09:30:15.250'")),
              2);
}

TEST_F(DatabaseRecordsTest, SavingTheSameIdTwiceUpdatesTheOneRow)
{
    JDSession session{QStringLiteral("s"), QStringLiteral("First"), QStringLiteral("jd"), QStringLiteral("intel"),
                      std::nullopt, std::nullopt, kBase, kBase};
    m_db->saveJDSession(session);
    session.title = QStringLiteral("Second");
    session.companyIntel.reset();
    session.createdAt = kBase.addDays(-3);
    session.updatedAt = kBase.addDays(1);
    m_db->saveJDSession(session);

    const auto loaded = m_db->loadJDSessions();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.first(), session);
}

TEST_F(DatabaseRecordsTest, ListsAreNewestFirst)
{
    EXPECT_TRUE(m_db->loadJDSessions().isEmpty());
    EXPECT_TRUE(m_db->loadMeetingRecordSummaries().isEmpty());
    const int offsets[] = {5, -2, 30, 0};
    for (int i = 0; i < 4; ++i) {
        const QString id = QString::number(i);
        // Created in the opposite order from updated, so the two sorts differ.
        m_db->saveJDSession({id, id, id, std::nullopt, std::nullopt, std::nullopt, kBase.addSecs(-offsets[i]),
                             kBase.addSecs(offsets[i])});
        m_db->saveMeetingRecord({id, QStringLiteral("Call ") + id, QStringLiteral("m"), QStringLiteral("t"),
                                 kBase.addDays(offsets[i])});
    }
    QStringList sessionOrder;
    for (const auto &s : m_db->loadJDSessions())
        sessionOrder << s.id;
    EXPECT_EQ(sessionOrder, QStringList({"2", "0", "3", "1"}));

    const auto summaries = m_db->loadMeetingRecordSummaries();
    QStringList meetingOrder;
    for (const auto &s : summaries)
        meetingOrder << s.id;
    EXPECT_EQ(meetingOrder, QStringList({"2", "0", "3", "1"}));
    EXPECT_EQ(summaries.first(), (MeetingRecordSummary{"2", "Call 2", kBase.addDays(30)}));
}

TEST_F(DatabaseRecordsTest, MeetingRecordRoundTripsAndDeletes)
{
    const MeetingRecord record{QStringLiteral("m"), QStringLiteral("Call — Jan 15, 2026"),
                               QStringLiteral("- decided X\n- owner: Y"),
                               QStringLiteral("[9:30:15 AM] [You] Hello\n[9:30:17 AM] [Participant] Hi?"), kBase};
    m_db->saveMeetingRecord(record);
    EXPECT_EQ(m_db->loadMeetingRecord(QStringLiteral("m")), record);
    EXPECT_EQ(m_db->loadMeetingRecord(QStringLiteral("other")), std::nullopt);
    m_db->deleteMeetingRecord(QStringLiteral("other"));
    EXPECT_TRUE(m_db->loadMeetingRecord(QStringLiteral("m")).has_value());
    m_db->deleteMeetingRecord(QStringLiteral("m"));
    EXPECT_EQ(m_db->loadMeetingRecord(QStringLiteral("m")), std::nullopt);
}

TEST_F(DatabaseRecordsTest, DeletingASessionDeletesItsInterviewLogsWhoeverOwnsThem)
{
    m_db->saveJDSession({"s", "t", "jd", std::nullopt, std::nullopt, std::nullopt, kBase, kBase});
    m_db->saveInterviewLog({"l1", QStringLiteral("s"), "q", "a", 2, kBase});
    signIn(QStringLiteral("someone"));
    m_db->saveInterviewLog({"l2", QStringLiteral("s"), "response", "a", 0, kBase});
    m_db->saveInterviewLog({"free", std::nullopt, "q", "a", 1, kBase});
    signOut();
    // Adoption has not run (no signed-in read), so "s" is still ownerless and
    // visible signed out.
    m_db->deleteJDSession(QStringLiteral("s"));
    EXPECT_EQ(scalar(*m_db, QStringLiteral("SELECT COUNT(*) FROM interview_logs")), 1);
    EXPECT_EQ(scalar(*m_db, QStringLiteral("SELECT COUNT(*) FROM interview_logs WHERE id = 'free'")), 1);
}

TEST_F(DatabaseRecordsTest, InterviewLogOfAVanishedSessionIsKeptWithoutIt)
{
    m_db->saveJDSession({"live", "t", "jd", std::nullopt, std::nullopt, std::nullopt, kBase, kBase});
    m_db->saveInterviewLog({"kept", QStringLiteral("deleted-meanwhile"), "What is your plan?", "Answer", 2, kBase});
    m_db->saveInterviewLog({"linked", QStringLiteral("live"), "q", "a", 1, kBase});
    m_db->dbQueue().inDatabase([](SqliteConnection &db) {
        SqliteStatement select =
            db.prepare(QStringLiteral("SELECT id, sessionId, userQuery, depthLevel, createdAt FROM interview_logs "
                                      "ORDER BY id"));
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.text(0), QStringLiteral("kept"));
        EXPECT_EQ(select.optionalText(1), std::nullopt);
        EXPECT_EQ(select.text(2), QStringLiteral("What is your plan?"));
        EXPECT_EQ(select.int64(3), 2);
        EXPECT_EQ(select.date(4), kBase);
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.optionalText(1), QStringLiteral("live"));
    });
}

TEST(MeetingRecordTitleTest, FollowsLocaleAndTimeZone)
{
    const QDateTime instant(QDate(2026, 12, 12), QTime(14, 5), Qt::UTC);
    const QString us = MeetingRecord::defaultTitle(instant, QLocale(QLocale::English, QLocale::UnitedStates),
                                                   QTimeZone(0));
    const QString usEast = MeetingRecord::defaultTitle(instant, QLocale(QLocale::English, QLocale::UnitedStates),
                                                       QTimeZone(-5 * 3600));
    const QString german = MeetingRecord::defaultTitle(instant, QLocale(QLocale::German, QLocale::Germany),
                                                       QTimeZone(0));
    for (const QString &title : {us, usEast, german})
        EXPECT_TRUE(title.startsWith(QString::fromUtf8("Call \u2014 "))) << title.toStdString();
    EXPECT_TRUE(us.contains(QStringLiteral("Dec 12, 2026"))) << us.toStdString();
    EXPECT_TRUE(us.contains(QStringLiteral("2:05"))) << us.toStdString();
    EXPECT_TRUE(usEast.contains(QStringLiteral("9:05"))) << usEast.toStdString();
    EXPECT_TRUE(german.contains(QStringLiteral("14:05"))) << german.toStdString();
    EXPECT_NE(us, german);
}

TEST_F(DatabaseRecordsTest, StoredAnalysisDecodesBack)
{
    JDAnalysis analysis;
    analysis.strategicChallenges = {QStringLiteral("Build the program"), QStringLiteral("Cut risk")};
    analysis.starPrompts = {STARPrompt(QStringLiteral("An outage"), QStringLiteral("How did you lead?"))};
    analysis.regulatoryFrameworks = {QStringLiteral("SOC 2")};
    analysis.executiveTone = QStringLiteral("Board-level");
    analysis.companyIntel = QStringLiteral("Series C");
    analysis.compensationIntel.equityMentioned = true;
    analysis.compensationIntel.negotiationContext = QStringLiteral("Room to move");
    analysis.predictedQuestions = {InterviewQuestion(QStringLiteral("Strategy"), QStringLiteral("First 90 days?"),
                                                     QStringLiteral("Plan"), QStringLiteral("STAR"))};
    const QString text = QString::fromStdString(nlohmann::json(analysis).dump());
    m_db->saveJDSession({"s", "t", "jd", std::nullopt, std::nullopt, text, kBase, kBase});

    const auto loaded = m_db->loadJDSessions();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.first().analysisJSON, text);
    const auto decoded = loaded.first().analysis();
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->strategicChallenges, analysis.strategicChallenges);
    EXPECT_EQ(decoded->predictedQuestions, analysis.predictedQuestions);
    EXPECT_EQ(decoded->compensationIntel, analysis.compensationIntel);
    ASSERT_EQ(decoded->starPrompts.size(), 1);
    EXPECT_EQ(decoded->starPrompts.first().question, QStringLiteral("How did you lead?"));
}

TEST(JDSessionAnalysisTest, UnreadableAnalysisIsNone)
{
    JDSession session{"s", "t", "jd", std::nullopt, std::nullopt, std::nullopt, kBase, kBase};
    for (const std::optional<QString> &text :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("{")),
          std::optional<QString>(QStringLiteral(R"({"strategicChallenges":[]})")),
          std::optional<QString>(QStringLiteral("[1,2]"))}) {
        session.analysisJSON = text;
        EXPECT_EQ(session.analysis(), std::nullopt) << text.value_or(QStringLiteral("<absent>")).toStdString();
    }
}

// "Save meeting minutes & transcripts" off: whoever saves a meeting or an
// interview answer, nothing of the call reaches the store.
TEST_F(DatabaseRecordsTest, WithHistoryOffNoCallContentIsWritten)
{
    const MeetingRecord kept{QStringLiteral("kept"), QStringLiteral("Call"), QStringLiteral("Minutes kept"),
                             QStringLiteral("[9:30] [You] kept"), kBase};
    m_db->saveMeetingRecord(kept);
    UserDefaults::standard().setValue(TranscriptRetention::key(), false);
    m_db->saveMeetingRecord({QStringLiteral("new"), QStringLiteral("Call"), QStringLiteral("Secret minutes"),
                             QStringLiteral("[9:31] [Them] secret"), kBase},
                            QStringLiteral("someone"));
    m_db->updateMeetingRecordMinutes(QStringLiteral("kept"), QStringLiteral("Secret minutes"), std::nullopt,
                                     QStringLiteral("[9:31] [Them] secret"));
    m_db->saveInterviewLog({QStringLiteral("log"), std::nullopt, QStringLiteral("response"),
                            QStringLiteral("Say the secret"), 1, kBase});
    UserDefaults::standard().remove(TranscriptRetention::key());

    EXPECT_EQ(scalar(*m_db, QStringLiteral("SELECT COUNT(*) FROM interview_logs")), 0);
    EXPECT_EQ(scalar(*m_db, QStringLiteral("SELECT COUNT(*) FROM meeting_records")), 1);
    // What was saved before the switch went off stays as it was.
    EXPECT_EQ(m_db->loadMeetingRecord(QStringLiteral("kept")), kept);
}

// Minutes that earlier versions also kept as interview logs (the answer of a
// summary request) go with their meeting, and what is deleted is gone from
// the file's bytes too, not only from its rows.
TEST_F(DatabaseRecordsTest, DeletingMeetingsLeavesNoCopyOfTheirMinutes)
{
    const QString first = QStringLiteral("## Minutes\n- First call: ORCHID budget");
    const QString second = QStringLiteral("## Minutes\n- Second call: MAGENTA deadline");
    m_db->saveMeetingRecord({QStringLiteral("a"), QStringLiteral("Call A"), first, QStringLiteral("[1] [Them] orchid"), kBase});
    m_db->saveMeetingRecord({QStringLiteral("b"), QStringLiteral("Call B"), second, QStringLiteral("[2] [Them] magenta"), kBase});
    const QString summary = QStringLiteral("summary");
    // As streamed: around the trimmed minutes the record keeps.
    m_db->saveInterviewLog({QStringLiteral("copy-a"), std::nullopt, summary, first + QStringLiteral("\n\n"), 1, kBase});
    m_db->saveInterviewLog({QStringLiteral("copy-b"), std::nullopt, summary, second, 1, kBase});
    m_db->saveInterviewLog({QStringLiteral("answer"), std::nullopt, QStringLiteral("response"), QStringLiteral("Say yes"), 1, kBase});
    const auto fileHolds = [&](const QString &text) {
        QByteArray bytes;
        for (const QString &name : {path(), path() + QStringLiteral("-journal"), path() + QStringLiteral("-wal")}) {
            QFile file(name);
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll();
        }
        return bytes.contains(text.toUtf8());
    };
    const auto logs = [&] {
        QStringList ids;
        m_db->dbQueue().inDatabase([&](SqliteConnection &db) {
            SqliteStatement select = db.prepare(QStringLiteral("SELECT id FROM interview_logs ORDER BY id"));
            while (select.step())
                ids << select.text(0);
        });
        return ids;
    };
    ASSERT_TRUE(fileHolds(QStringLiteral("ORCHID budget")));

    m_db->deleteMeetingRecord(QStringLiteral("a"));
    EXPECT_EQ(logs(), (QStringList{QStringLiteral("answer"), QStringLiteral("copy-b")}));
    EXPECT_FALSE(fileHolds(QStringLiteral("ORCHID")));
    EXPECT_TRUE(fileHolds(QStringLiteral("MAGENTA deadline")));

    m_db->purgeAllMeetingRecords();
    EXPECT_EQ(logs(), QStringList{QStringLiteral("answer")});
    EXPECT_FALSE(fileHolds(QStringLiteral("MAGENTA")));
}
