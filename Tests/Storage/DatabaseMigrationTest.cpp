#include "DatabaseSchema.h"
#include "StorageTestSupport.h"

#include <QFile>

#include <map>
#include <vector>

namespace {

struct Column
{
    QString name;
    QString type;
    bool notNull;
    bool primaryKey;
    bool operator==(const Column &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Column &c)
{
    return out << c.name.toStdString() << ' ' << c.type.toStdString() << (c.notNull ? " NOT NULL" : "")
               << (c.primaryKey ? " PK" : "");
}

const std::map<QString, std::vector<Column>> &expectedTables()
{
    static const std::map<QString, std::vector<Column>> tables = {
        {"jd_sessions",
         {{"id", "TEXT", true, true},
          {"title", "TEXT", true, false},
          {"rawJobDescription", "TEXT", true, false},
          {"companyIntel", "TEXT", false, false},
          {"compensationIntel", "TEXT", false, false},
          {"analysisJSON", "TEXT", false, false},
          {"createdAt", "TEXT", true, false},
          {"updatedAt", "TEXT", true, false},
          {"principalId", "TEXT", false, false}}},
        {"resumes",
         {{"id", "TEXT", true, true},
          {"label", "TEXT", true, false},
          {"rawContent", "TEXT", true, false},
          {"createdAt", "TEXT", true, false},
          {"principalId", "TEXT", false, false}}},
        {"interview_logs",
         {{"id", "TEXT", true, true},
          {"sessionId", "TEXT", false, false},
          {"userQuery", "TEXT", true, false},
          {"advisoryResponse", "TEXT", true, false},
          {"depthLevel", "INTEGER", true, false},
          {"createdAt", "TEXT", true, false},
          {"principalId", "TEXT", false, false}}},
        {"meeting_records",
         {{"id", "TEXT", true, true},
          {"title", "TEXT", true, false},
          {"minutes", "TEXT", true, false},
          {"transcript", "TEXT", true, false},
          {"createdAt", "TEXT", true, false},
          {"principalId", "TEXT", false, false}}},
        {"question_brief_cache",
         {{"briefId", "TEXT", true, true},
          {"userId", "TEXT", true, false},
          {"seatId", "TEXT", false, false},
          {"schemaVersion", "INTEGER", true, false},
          {"contextType", "TEXT", true, false},
          {"payloadJSON", "TEXT", true, false},
          {"sourceRefsJSON", "TEXT", true, false},
          {"createdAt", "TEXT", true, false},
          {"expiresAt", "TEXT", true, false},
          {"cachedAt", "TEXT", true, false}}},
        {"principal_adoption", {{"principalId", "TEXT", true, false}, {"adoptedAt", "TEXT", true, false}}},
    };
    return tables;
}

std::vector<Column> columnsOf(SqliteConnection &db, const QString &table)
{
    SqliteStatement info = db.prepare(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)"));
    info.bind(1, table);
    std::vector<Column> columns;
    while (info.step())
        columns.push_back({info.text(0), info.text(1), info.int64(2) != 0, info.int64(3) != 0});
    return columns;
}

QStringList schemaOf(DatabaseQueue &queue)
{
    return queue.inDatabase([](SqliteConnection &db) {
        SqliteStatement select = db.prepare(QStringLiteral(
            "SELECT type || ' ' || name || ': ' || IFNULL(sql, '') FROM sqlite_master ORDER BY type, name"));
        QStringList lines;
        while (select.step())
            lines << select.text(0);
        return lines;
    });
}

QStringList userTables(DatabaseQueue &queue)
{
    return queue.inDatabase([](SqliteConnection &db) {
        SqliteStatement select = db.prepare(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
        QStringList names;
        while (select.step())
            names << select.text(0);
        return names;
    });
}

} // namespace

class DatabaseMigrationTest : public StorageTest
{
};

TEST_F(DatabaseMigrationTest, FreshFileGetsTheFiveMigrationsAndExactTables)
{
    ASSERT_FALSE(QFile::exists(path()));
    DatabaseManager manager(path());
    EXPECT_FALSE(manager.isPersistenceDegraded());
    EXPECT_TRUE(QFile::exists(path()));

    manager.dbQueue().inDatabase([](SqliteConnection &db) {
        EXPECT_EQ(SqliteMigrator::appliedIdentifiers(db),
                  QStringList({"v1_createTables", "v2_interviewLogs", "v3_meetingRecords", "v4_questionBriefCache",
                               "v5_principalScoping"}));
        for (const auto &[table, columns] : expectedTables())
            EXPECT_EQ(columnsOf(db, table), columns) << table.toStdString();

        SqliteStatement fk = db.prepare(QStringLiteral(
            "SELECT \"table\", \"from\", \"to\", on_update, on_delete FROM pragma_foreign_key_list('interview_logs')"));
        ASSERT_TRUE(fk.step());
        EXPECT_EQ(fk.text(0), QStringLiteral("jd_sessions"));
        EXPECT_EQ(fk.text(1), QStringLiteral("sessionId"));
        EXPECT_EQ(fk.text(2), QStringLiteral("id"));
        EXPECT_EQ(fk.text(3), QStringLiteral("NO ACTION"));
        EXPECT_EQ(fk.text(4), QStringLiteral("CASCADE"));
        EXPECT_FALSE(fk.step());

        SqliteStatement indexes = db.prepare(QStringLiteral(
            "SELECT m.name, m.tbl_name, group_concat(i.name, ',') FROM sqlite_master m, pragma_index_info(m.name) i "
            "WHERE m.type = 'index' AND m.sql IS NOT NULL GROUP BY m.name ORDER BY m.name"));
        QStringList found;
        while (indexes.step())
            found << indexes.text(0) + QLatin1Char(' ') + indexes.text(1) + QLatin1Char(' ') + indexes.text(2);
        EXPECT_EQ(found, QStringList({
                             "idx_interview_logs_principalId interview_logs principalId",
                             "idx_jd_sessions_principalId jd_sessions principalId",
                             "idx_meeting_records_principalId meeting_records principalId",
                             "idx_question_brief_cache_context_expiry question_brief_cache contextType,expiresAt",
                             "idx_resumes_principalId resumes principalId",
                         }));
    });
    EXPECT_EQ(userTables(manager.dbQueue()),
              QStringList({"interview_logs", "jd_sessions", "kelvrin_migrations", "meeting_records",
                           "principal_adoption", "question_brief_cache", "resumes"}));
}

TEST_F(DatabaseMigrationTest, ReopeningAppliesNothingAgainAndKeepsRows)
{
    {
        DatabaseManager manager(path());
        manager.saveMeetingRecord({"m1", "T", "minutes", "transcript", QDateTime::currentDateTimeUtc()});
    }
    DatabaseManager reopened(path());
    EXPECT_FALSE(reopened.isPersistenceDegraded());
    EXPECT_TRUE(reopened.loadMeetingRecord(QStringLiteral("m1")).has_value());
    reopened.dbQueue().inDatabase([](SqliteConnection &db) {
        SqliteStatement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM kelvrin_migrations"));
        count.step();
        EXPECT_EQ(count.int64(0), 5);
    });
}

// A database left at each earlier version (0: a zero-length file) is brought
// up to date with its rows intact and ends with the same schema as a new one.
class DatabaseUpgradeTest : public StorageTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(DatabaseUpgradeTest, UpgradesToTheCurrentSchemaKeepingRows)
{
    const int applied = GetParam();
    const QStringList identifiers = DatabaseSchema::migrator().identifiers();
    {
        QFile empty(path());
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    if (applied > 0) {
        auto db = SqliteConnection::openFile(path());
        DatabaseSchema::migrator().migrate(*db, identifiers.at(applied - 1));
        const QString at = QStringLiteral("2024-01-02 03:04:05.006");
        db->execute(QStringLiteral("INSERT INTO jd_sessions (id, title, rawJobDescription, createdAt, updatedAt) "
                                   "VALUES ('s1', 'Old', 'JD', ?, ?)"),
                    at, at);
        db->execute(QStringLiteral("INSERT INTO resumes (id, label, rawContent, createdAt) VALUES ('r1', 'L', 'C', ?)"),
                    at);
        if (applied >= 2) {
            db->execute(QStringLiteral("INSERT INTO interview_logs (id, sessionId, userQuery, advisoryResponse, "
                                       "depthLevel, createdAt) VALUES ('l1', 's1', 'q', 'a', 2, ?)"),
                        at);
        }
        if (applied >= 3) {
            db->execute(QStringLiteral("INSERT INTO meeting_records (id, title, minutes, transcript, createdAt) "
                                       "VALUES ('m1', 'Call', 'min', 'tr', ?)"),
                        at);
        }
    }

    DatabaseManager upgraded(path());
    ASSERT_FALSE(upgraded.isPersistenceDegraded());
    DatabaseManager fresh(path(QStringLiteral("fresh.db")));
    EXPECT_EQ(schemaOf(upgraded.dbQueue()), schemaOf(fresh.dbQueue()));
    upgraded.dbQueue().inDatabase([&](SqliteConnection &db) {
        EXPECT_EQ(SqliteMigrator::appliedIdentifiers(db), identifiers);
    });

    // Signed out, the rows from before scoping are visible (they have no owner).
    if (applied >= 1) {
        const auto sessions = upgraded.loadJDSessions();
        ASSERT_EQ(sessions.size(), 1);
        EXPECT_EQ(sessions.first().title, QStringLiteral("Old"));
        EXPECT_EQ(sessions.first().createdAt, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::UTC));
    }
    if (applied >= 3) {
        EXPECT_TRUE(upgraded.loadMeetingRecord(QStringLiteral("m1")).has_value());
    }
    if (applied >= 2) {
        upgraded.deleteJDSession(QStringLiteral("s1"));
        upgraded.dbQueue().inDatabase([](SqliteConnection &db) {
            SqliteStatement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM interview_logs"));
            count.step();
            EXPECT_EQ(count.int64(0), 0);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(FromEachEarlierVersion, DatabaseUpgradeTest, ::testing::Range(0, 5));

// Files whose last migration is in place while our record of it is not (a
// file carried over from the legacy folder keeps its bookkeeping elsewhere, or
// none). Each must open on disk, keep its rows and end fully recorded, with the
// schema of a new file: a migration is recognised by what it did.
struct LostBookkeeping
{
    const char *name;
    // Runs on a fully migrated file holding one owned meeting record.
    void (*damage)(SqliteConnection &db);
};

void PrintTo(const LostBookkeeping &c, std::ostream *out)
{
    *out << c.name;
}

class DatabaseLostBookkeepingTest : public StorageTest, public ::testing::WithParamInterface<LostBookkeeping>
{
};

TEST_P(DatabaseLostBookkeepingTest, MigrationsAlreadyInPlaceAreRecordedNotRerun)
{
    {
        auto db = SqliteConnection::openFile(path());
        DatabaseSchema::migrator().migrate(*db);
        db->execute(QStringLiteral("INSERT INTO meeting_records (id, title, minutes, transcript, createdAt, principalId) "
                                   "VALUES ('m1', 'Call', 'min', 'tr', '2024-01-02 03:04:05.006', 'user-1')"));
        GetParam().damage(*db);
    }

    DatabaseManager manager(path());
    ASSERT_FALSE(manager.isPersistenceDegraded());
    signIn(QStringLiteral("user-1"));
    EXPECT_TRUE(manager.loadMeetingRecord(QStringLiteral("m1")).has_value());
    DatabaseManager fresh(path(QStringLiteral("fresh.db")));
    // Another program's bookkeeping is left as it is.
    QStringList own = schemaOf(manager.dbQueue());
    own.removeIf([](const QString &line) { return line.contains(QLatin1String("grdb_migrations")); });
    EXPECT_EQ(own, schemaOf(fresh.dbQueue()));
    manager.dbQueue().inDatabase([](SqliteConnection &db) {
        QStringList applied = SqliteMigrator::appliedIdentifiers(db);
        applied.sort();
        EXPECT_EQ(applied, DatabaseSchema::migrator().identifiers());
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseLostBookkeepingTest,
    ::testing::Values(
        LostBookkeeping{"LastRowMissing",
                        [](SqliteConnection &db) {
                            db.executeScript(QStringLiteral(
                                "DELETE FROM kelvrin_migrations WHERE identifier = 'v5_principalScoping'"));
                        }},
        LostBookkeeping{"AllRowsMissing",
                        [](SqliteConnection &db) { db.executeScript(QStringLiteral("DELETE FROM kelvrin_migrations")); }},
        LostBookkeeping{"KeptUnderAnotherName",
                        [](SqliteConnection &db) {
                            db.executeScript(QStringLiteral("ALTER TABLE kelvrin_migrations RENAME TO grdb_migrations"));
                        }},
        // Interrupted by hand half-way: two tables scoped, two not, index and
        // adoption table missing.
        LostBookkeeping{"HalfScoped",
                        [](SqliteConnection &db) {
                            db.executeScript(QStringLiteral(
                                "DELETE FROM kelvrin_migrations WHERE identifier = 'v5_principalScoping';"
                                "DROP INDEX idx_resumes_principalId; DROP INDEX idx_interview_logs_principalId;"
                                "ALTER TABLE resumes DROP COLUMN principalId;"
                                "ALTER TABLE interview_logs DROP COLUMN principalId;"
                                "DROP TABLE principal_adoption;"));
                        }}),
    [](const ::testing::TestParamInfo<LostBookkeeping> &info) { return std::string(info.param.name); });
