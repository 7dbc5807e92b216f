#include "StorageTestSupport.h"

#include <thread>

namespace {

const QDateTime kNow = QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);

MeetingRecord meeting(const QString &id, int minutesAfter = 0)
{
    return {id, QStringLiteral("Call ") + id, QStringLiteral("minutes"), QStringLiteral("transcript"),
            kNow.addSecs(60 * minutesAfter)};
}

JDSession session(const QString &id, int minutesAfter = 0)
{
    return {id,
            QStringLiteral("Role ") + id,
            QStringLiteral("JD"),
            std::nullopt,
            std::nullopt,
            std::nullopt,
            kNow,
            kNow.addSecs(60 * minutesAfter)};
}

QStringList ids(const QList<MeetingRecordSummary> &summaries)
{
    QStringList result;
    for (const auto &s : summaries)
        result << s.id;
    return result;
}

QStringList ids(const QList<JDSession> &sessions)
{
    QStringList result;
    for (const auto &s : sessions)
        result << s.id;
    return result;
}

} // namespace

class DatabaseScopingTest : public StorageTest
{
protected:
    void SetUp() override { m_db = std::make_unique<DatabaseManager>(path()); }

    // The owner column of a row, read directly.
    std::optional<QString> ownerOf(const QString &table, const QString &id)
    {
        return m_db->dbQueue().inDatabase([&](SqliteConnection &db) -> std::optional<QString> {
            SqliteStatement select =
                db.prepare(QStringLiteral("SELECT principalId FROM \"%1\" WHERE id = ?").arg(table));
            select.bind(1, id);
            if (!select.step())
                return QStringLiteral("<no row>");
            return select.optionalText(0);
        });
    }

    qint64 count(const QString &sql)
    {
        return m_db->dbQueue().inDatabase([&](SqliteConnection &db) {
            SqliteStatement select = db.prepare(sql);
            select.step();
            return select.int64(0);
        });
    }

    // Ownerless rows in all four owned tables, as a database from before
    // scoping, or rows saved while signed out, would hold.
    void addOwnerlessRows()
    {
        signOut();
        m_db->saveMeetingRecord(meeting(QStringLiteral("m0")));
        m_db->saveJDSession(session(QStringLiteral("s0")));
        m_db->saveInterviewLog({QStringLiteral("l0"), QStringLiteral("s0"), QStringLiteral("q"), QStringLiteral("a"),
                                1, kNow});
        m_db->dbQueue().write([](SqliteConnection &db) {
            db.execute(QStringLiteral("INSERT INTO resumes (id, label, rawContent, createdAt) VALUES (?, ?, ?, ?)"),
                       QStringLiteral("r0"), QStringLiteral("CV"), QStringLiteral("text"), kNow);
        });
    }

    std::unique_ptr<DatabaseManager> m_db;
};

TEST_F(DatabaseScopingTest, FirstSignedInReadAdoptsEveryOwnerlessRowOnce)
{
    addOwnerlessRows();
    signIn(QStringLiteral("alice"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    EXPECT_EQ(ids(m_db->loadMeetingRecordSummaries()), QStringList({"m0"}));

    for (const auto &[table, id] : {std::pair{"meeting_records", "m0"}, std::pair{"jd_sessions", "s0"},
                                    std::pair{"resumes", "r0"}, std::pair{"interview_logs", "l0"}})
        EXPECT_EQ(ownerOf(QString::fromLatin1(table), QString::fromLatin1(id)), QStringLiteral("alice")) << table;
    m_db->dbQueue().inDatabase([&](SqliteConnection &db) {
        SqliteStatement adoption = db.prepare(QStringLiteral("SELECT principalId, adoptedAt FROM principal_adoption"));
        ASSERT_TRUE(adoption.step());
        EXPECT_EQ(adoption.text(0), QStringLiteral("alice"));
        EXPECT_GE(adoption.date(1), before);
        EXPECT_LE(adoption.date(1), QDateTime::currentDateTimeUtc());
        EXPECT_FALSE(adoption.step());
    });

    // A second account adopts nothing and sees none of it.
    signIn(QStringLiteral("bob"));
    EXPECT_TRUE(m_db->loadMeetingRecordSummaries().isEmpty());
    EXPECT_TRUE(m_db->loadJDSessions().isEmpty());

    // Rows saved signed out from now on stay ownerless for good.
    signOut();
    m_db->saveMeetingRecord(meeting(QStringLiteral("later")));
    EXPECT_EQ(ids(m_db->loadMeetingRecordSummaries()), QStringList({"later"}));
    signIn(QStringLiteral("alice"));
    EXPECT_EQ(ids(m_db->loadMeetingRecordSummaries()), QStringList({"m0"}));
    EXPECT_EQ(ownerOf(QStringLiteral("meeting_records"), QStringLiteral("later")), std::nullopt);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM principal_adoption")), 1);
}

TEST_F(DatabaseScopingTest, DeleteAdoptsToo)
{
    addOwnerlessRows();
    signIn(QStringLiteral("alice"));
    m_db->deleteMeetingRecord(QStringLiteral("no-such-id"));
    EXPECT_EQ(ownerOf(QStringLiteral("jd_sessions"), QStringLiteral("s0")), QStringLiteral("alice"));
}

TEST_F(DatabaseScopingTest, SavesNeverAdoptAndSignedOutSeesOnlyOwnerlessRows)
{
    addOwnerlessRows();
    signIn(QStringLiteral("alice"));
    m_db->saveMeetingRecord(meeting(QStringLiteral("a1")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM principal_adoption")), 0);
    EXPECT_EQ(ownerOf(QStringLiteral("meeting_records"), QStringLiteral("m0")), std::nullopt);

    signOut();
    EXPECT_EQ(ids(m_db->loadMeetingRecordSummaries()), QStringList({"m0"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM principal_adoption")), 0);
}

TEST_F(DatabaseScopingTest, SaveStampsTheSignedInAccountAndSignedOutKeepsTheOwner)
{
    signIn(QStringLiteral("alice"));
    m_db->saveJDSession(session(QStringLiteral("s")));
    EXPECT_EQ(ownerOf(QStringLiteral("jd_sessions"), QStringLiteral("s")), QStringLiteral("alice"));

    signOut();
    JDSession edited = session(QStringLiteral("s"), 5);
    edited.title = QStringLiteral("Edited while signed out");
    m_db->saveJDSession(edited);
    EXPECT_EQ(ownerOf(QStringLiteral("jd_sessions"), QStringLiteral("s")), QStringLiteral("alice"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM jd_sessions")), 1);

    signIn(QStringLiteral("bob"));
    m_db->saveJDSession(edited);
    EXPECT_EQ(ownerOf(QStringLiteral("jd_sessions"), QStringLiteral("s")), QStringLiteral("bob"));
    EXPECT_EQ(ids(m_db->loadJDSessions()), QStringList({"s"}));
    EXPECT_EQ(m_db->loadJDSessions().first().title, QStringLiteral("Edited while signed out"));
}

TEST_F(DatabaseScopingTest, ReadsAndDeletesAreLimitedToTheAccount)
{
    signIn(QStringLiteral("alice"));
    m_db->saveMeetingRecord(meeting(QStringLiteral("a1"), 1));
    m_db->saveMeetingRecord(meeting(QStringLiteral("a2"), 2));
    m_db->saveJDSession(session(QStringLiteral("sa")));
    signIn(QStringLiteral("bob"));
    m_db->saveMeetingRecord(meeting(QStringLiteral("b1"), 3));
    m_db->saveJDSession(session(QStringLiteral("sb")));

    EXPECT_EQ(ids(m_db->loadMeetingRecordSummaries()), QStringList({"b1"}));
    EXPECT_FALSE(m_db->loadMeetingRecord(QStringLiteral("a1")).has_value());
    EXPECT_NO_THROW(m_db->deleteMeetingRecord(QStringLiteral("a1")));
    EXPECT_NO_THROW(m_db->deleteJDSession(QStringLiteral("sa")));
    m_db->purgeAllMeetingRecords();
    EXPECT_TRUE(m_db->loadMeetingRecordSummaries().isEmpty());
    EXPECT_EQ(ids(m_db->loadJDSessions()), QStringList({"sb"}));

    signIn(QStringLiteral("alice"));
    EXPECT_EQ(ids(m_db->loadMeetingRecordSummaries()), QStringList({"a2", "a1"}));
    EXPECT_EQ(ids(m_db->loadJDSessions()), QStringList({"sa"}));
    m_db->deleteMeetingRecord(QStringLiteral("a1"));
    EXPECT_EQ(ids(m_db->loadMeetingRecordSummaries()), QStringList({"a2"}));
}

TEST_F(DatabaseScopingTest, EmptyUserIdCountsAsSignedOut)
{
    addOwnerlessRows();
    signIn(QString());
    m_db->saveMeetingRecord(meeting(QStringLiteral("e"), 1));
    EXPECT_EQ(ownerOf(QStringLiteral("meeting_records"), QStringLiteral("e")), std::nullopt);
    EXPECT_EQ(ids(m_db->loadMeetingRecordSummaries()), QStringList({"e", "m0"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM principal_adoption")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM meeting_records WHERE principalId = ''")), 0);
}

TEST_F(DatabaseScopingTest, OffTheMainThreadActsSignedOut)
{
    addOwnerlessRows();
    signIn(QStringLiteral("alice"));
    m_db->saveMeetingRecord(meeting(QStringLiteral("a1"), 1));
    // Only the rows of this account would show on the main thread; adoption
    // is deliberately not triggered yet.
    QStringList seen;
    std::thread worker([&] {
        seen = ids(m_db->loadMeetingRecordSummaries());
        m_db->saveMeetingRecord(meeting(QStringLiteral("w1"), 2));
    });
    worker.join();
    EXPECT_EQ(seen, QStringList({"m0"}));
    EXPECT_EQ(ownerOf(QStringLiteral("meeting_records"), QStringLiteral("w1")), std::nullopt);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM principal_adoption")), 0);
}

// Replacing a record's minutes touches only that account's row and only its
// minutes; another account's row, or one deleted meanwhile, is left as it is
// and the caller is told.
TEST_F(DatabaseScopingTest, UpdatingMinutesChangesOnlyThatAccountsRecord)
{
    m_db->saveMeetingRecord(meeting(QStringLiteral("a")), QStringLiteral("alice"));
    m_db->saveMeetingRecord(meeting(QStringLiteral("n")), std::nullopt);

    EXPECT_TRUE(m_db->updateMeetingRecordMinutes(QStringLiteral("a"), QStringLiteral("new"), QStringLiteral("alice")));
    EXPECT_FALSE(m_db->updateMeetingRecordMinutes(QStringLiteral("a"), QStringLiteral("bob's"), QStringLiteral("bob")));
    EXPECT_FALSE(m_db->updateMeetingRecordMinutes(QStringLiteral("a"), QStringLiteral("nobody's"), std::nullopt));
    EXPECT_FALSE(m_db->updateMeetingRecordMinutes(QStringLiteral("n"), QStringLiteral("alice's"), QStringLiteral("alice")));
    EXPECT_TRUE(m_db->updateMeetingRecordMinutes(QStringLiteral("n"), QStringLiteral("signed out"), std::nullopt));
    EXPECT_FALSE(m_db->updateMeetingRecordMinutes(QStringLiteral("gone"), QStringLiteral("x"), QStringLiteral("alice")));

    // Signed out first: the first signed-in read adopts rows without an owner.
    EXPECT_EQ(m_db->loadMeetingRecord(QStringLiteral("n"))->minutes, QStringLiteral("signed out"));
    signIn(QStringLiteral("alice"));
    const std::optional<MeetingRecord> record = m_db->loadMeetingRecord(QStringLiteral("a"));
    ASSERT_TRUE(record);
    MeetingRecord expected = meeting(QStringLiteral("a"));
    expected.minutes = QStringLiteral("new");
    EXPECT_EQ(*record, expected);
    EXPECT_EQ(ownerOf(QStringLiteral("meeting_records"), QStringLiteral("a")), QStringLiteral("alice"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM meeting_records")), 2);
}
