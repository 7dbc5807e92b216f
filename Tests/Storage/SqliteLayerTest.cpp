#include "DatabaseDate.h"
#include "DatabaseError.h"
#include "DatabaseQueue.h"
#include "SqliteConnection.h"
#include "SqliteMigrator.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <stdexcept>

#include <sys/stat.h>

namespace {

std::unique_ptr<DatabaseQueue> memoryQueue()
{
    auto queue = std::make_unique<DatabaseQueue>(SqliteConnection::openInMemory());
    queue->inDatabase([](SqliteConnection &db) {
        db.executeScript(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY NOT NULL, name TEXT, n INTEGER, "
                                        "x REAL, at TEXT)"));
    });
    return queue;
}

int modeOf(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

qint64 rowCount(DatabaseQueue &queue, const QString &table)
{
    return queue.inDatabase([&](SqliteConnection &db) {
        SqliteStatement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        count.step();
        return count.int64(0);
    });
}

} // namespace

TEST(DatabaseDateTest, FormatsUtcTextWithMillisecondsAndReadsItBack)
{
    const QDateTime instant(QDate(2026, 3, 7), QTime(4, 5, 6, 78), QTimeZone(3600 * 5));
    EXPECT_EQ(DatabaseDate::toText(instant), QStringLiteral("2026-03-06 23:05:06.078"));
    EXPECT_EQ(DatabaseDate::fromText(DatabaseDate::toText(instant)), instant);
    EXPECT_EQ(DatabaseDate::fromText(QStringLiteral("2026-03-06 23:05:06")),
              QDateTime(QDate(2026, 3, 6), QTime(23, 5, 6), Qt::UTC));
    for (const auto *bad : {"", "2026-03-06", "2026-13-01 00:00:00.000", "yesterday", "2026-03-06T23:05:06.078"})
        EXPECT_FALSE(DatabaseDate::fromText(QString::fromLatin1(bad))) << bad;
}

TEST(DatabaseDateTest, TextOrderIsTimeOrder)
{
    const QDateTime base(QDate(2025, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    QDateTime previous = base.addYears(-30);
    for (const QDateTime &next : {base.addMSecs(-1), base, base.addMSecs(1), base.addDays(400)}) {
        EXPECT_LT(DatabaseDate::toText(previous), DatabaseDate::toText(next));
        previous = next;
    }
}

TEST(SqliteLayerTest, BoundValuesComeBackAsTheyWent)
{
    auto queue = memoryQueue();
    const QString name = QStringLiteral("O'Brien; DROP TABLE t; -- \u00e9\u4e2d\U0001F600");
    const QDateTime at(QDate(2024, 2, 29), QTime(12, 0, 0, 1), Qt::UTC);
    queue->write([&](SqliteConnection &db) {
        db.execute(QStringLiteral("INSERT INTO t (id, name, n, x, at) VALUES (?, ?, ?, ?, ?)"), QStringLiteral("a"),
                   name, qint64(1) << 40, 2.5, at);
        db.execute(QStringLiteral("INSERT INTO t (id, name, n, x, at) VALUES (?, ?, ?, ?, ?)"), QStringLiteral("b"),
                   std::optional<QString>(), nullptr, nullptr, QDateTime());
    });
    queue->read([&](SqliteConnection &db) {
        SqliteStatement select = db.prepare(QStringLiteral("SELECT name, n, at FROM t ORDER BY id"));
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.text(0), name);
        EXPECT_EQ(select.int64(1), qint64(1) << 40);
        EXPECT_EQ(select.date(2), at);
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.optionalText(0), std::nullopt);
        EXPECT_TRUE(select.isNull(2));
        try {
            select.text(0);
            FAIL() << "a NULL was read as text";
        } catch (const DatabaseError &error) {
            EXPECT_EQ(error.errorCase(), DatabaseError::Case::RowDecoding);
        }
        EXPECT_THROW(select.date(2), DatabaseError);
        EXPECT_FALSE(select.step());
    });
    EXPECT_EQ(rowCount(*queue, QStringLiteral("t")), 2);
}

TEST(SqliteLayerTest, WriteAccessRollsBackWhenItsWorkFails)
{
    auto queue = memoryQueue();
    EXPECT_THROW(queue->write([](SqliteConnection &db) {
        db.execute(QStringLiteral("INSERT INTO t (id) VALUES (?)"), QStringLiteral("a"));
        throw std::runtime_error("later step failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(rowCount(*queue, QStringLiteral("t")), 0);

    try {
        queue->write([](SqliteConnection &db) {
            db.execute(QStringLiteral("INSERT INTO t (id) VALUES (?)"), QStringLiteral("a"));
            db.execute(QStringLiteral("INSERT INTO t (id) VALUES (?)"), QStringLiteral("a"));
        });
        FAIL() << "duplicate key accepted";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.resultCode(), SQLITE_CONSTRAINT);
        EXPECT_EQ(error.extendedResultCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
        EXPECT_FALSE(error.description().isEmpty());
    }
    EXPECT_EQ(rowCount(*queue, QStringLiteral("t")), 0);
    // The connection is usable again afterwards.
    queue->write([](SqliteConnection &db) { db.execute(QStringLiteral("INSERT INTO t (id) VALUES ('x')")); });
    EXPECT_EQ(rowCount(*queue, QStringLiteral("t")), 1);
}

TEST(SqliteLayerTest, ReadAccessRefusesToWrite)
{
    auto queue = memoryQueue();
    EXPECT_THROW(queue->read([](SqliteConnection &db) { db.execute(QStringLiteral("INSERT INTO t (id) VALUES ('a')")); }),
                 DatabaseError);
    queue->write([](SqliteConnection &db) { db.execute(QStringLiteral("INSERT INTO t (id) VALUES ('a')")); });
    EXPECT_EQ(rowCount(*queue, QStringLiteral("t")), 1);
}

TEST(SqliteLayerTest, EveryConnectionEnforcesForeignKeys)
{
    QTemporaryDir dir;
    auto fileConnection = SqliteConnection::openFile(dir.filePath(QStringLiteral("fk.db")));
    auto memoryConnection = SqliteConnection::openInMemory();
    for (SqliteConnection *db : {fileConnection.get(), memoryConnection.get()}) {
        SqliteStatement pragma = db->prepare(QStringLiteral("PRAGMA foreign_keys"));
        ASSERT_TRUE(pragma.step());
        EXPECT_EQ(pragma.int64(0), 1);
        db->executeScript(QStringLiteral("CREATE TABLE p (id TEXT PRIMARY KEY);"
                                         "CREATE TABLE c (id TEXT, p TEXT REFERENCES p(id) ON DELETE CASCADE);"
                                         "INSERT INTO p VALUES ('1'); INSERT INTO c VALUES ('a', '1');"));
        EXPECT_THROW(db->executeScript(QStringLiteral("INSERT INTO c VALUES ('b', 'missing')")), DatabaseError);
        db->executeScript(QStringLiteral("DELETE FROM p"));
        SqliteStatement count = db->prepare(QStringLiteral("SELECT COUNT(*) FROM c"));
        count.step();
        EXPECT_EQ(count.int64(0), 0);
    }
}

TEST(SqliteMigratorTest, AppliesPendingMigrationsOnceInOrder)
{
    auto connection = SqliteConnection::openInMemory();
    QStringList ran;
    SqliteMigrator migrator;
    for (const auto *name : {"one", "two", "three"}) {
        const QString id = QString::fromLatin1(name);
        migrator.registerMigration(id, [&ran, id](SqliteConnection &db) {
            ran << id;
            db.executeScript(QStringLiteral("CREATE TABLE %1 (x)").arg(id));
        });
    }
    migrator.migrate(*connection, QStringLiteral("two"));
    EXPECT_EQ(ran, QStringList({"one", "two"}));
    EXPECT_EQ(SqliteMigrator::appliedIdentifiers(*connection), QStringList({"one", "two"}));
    migrator.migrate(*connection);
    migrator.migrate(*connection);
    EXPECT_EQ(ran, QStringList({"one", "two", "three"}));
    EXPECT_EQ(SqliteMigrator::appliedIdentifiers(*connection), QStringList({"one", "two", "three"}));
}

TEST(SqliteMigratorTest, FailingMigrationRollsBackAloneAndStopsTheRun)
{
    auto connection = SqliteConnection::openInMemory();
    SqliteMigrator migrator;
    migrator.registerMigration(QStringLiteral("good"), [](SqliteConnection &db) {
        db.executeScript(QStringLiteral("CREATE TABLE good (x)"));
    });
    migrator.registerMigration(QStringLiteral("bad"), [](SqliteConnection &db) {
        db.executeScript(QStringLiteral("CREATE TABLE half (x)"));
        db.executeScript(QStringLiteral("CREATE TABLE good (x)")); // already exists
    });
    migrator.registerMigration(QStringLiteral("after"), [](SqliteConnection &db) {
        db.executeScript(QStringLiteral("CREATE TABLE after (x)"));
    });
    EXPECT_THROW(migrator.migrate(*connection), DatabaseError);
    EXPECT_EQ(SqliteMigrator::appliedIdentifiers(*connection), QStringList({"good"}));
    SqliteStatement tables = connection->prepare(
        QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('half', 'after')"));
    tables.step();
    EXPECT_EQ(tables.int64(0), 0);
}

TEST(SqliteMigratorTest, ForeignKeysAreCheckedAtTheEndOfEachMigration)
{
    auto connection = SqliteConnection::openInMemory();
    SqliteMigrator migrator;
    // Inside the migration the child row may come before its parent...
    migrator.registerMigration(QStringLiteral("ordered"), [](SqliteConnection &db) {
        db.executeScript(QStringLiteral("CREATE TABLE p (id TEXT PRIMARY KEY);"
                                        "CREATE TABLE c (p TEXT REFERENCES p(id));"
                                        "INSERT INTO c VALUES ('1'); INSERT INTO p VALUES ('1');"));
    });
    // ...but a violation left at its end fails it.
    migrator.registerMigration(QStringLiteral("dangling"), [](SqliteConnection &db) {
        db.executeScript(QStringLiteral("INSERT INTO c VALUES ('nowhere')"));
    });
    try {
        migrator.migrate(*connection);
        FAIL() << "dangling reference accepted";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.resultCode(), SQLITE_CONSTRAINT);
    }
    EXPECT_EQ(SqliteMigrator::appliedIdentifiers(*connection), QStringList({"ordered"}));
    SqliteStatement pragma = connection->prepare(QStringLiteral("PRAGMA foreign_keys"));
    pragma.step();
    EXPECT_EQ(pragma.int64(0), 1);
}

TEST(SqliteLayerTest, ADatabaseFileAndItsCompanionFilesAreTheUsersAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fresh = dir.filePath(QStringLiteral("fresh.db"));
    const QString older = dir.filePath(QStringLiteral("older.db"));
    {
        // One an earlier version left readable by everyone, with its WAL.
        auto connection = SqliteConnection::openFile(older);
        connection->executeScript(QStringLiteral("PRAGMA journal_mode = WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1)"));
        for (const char *suffix : {"", "-wal", "-shm"})
            ASSERT_EQ(::chmod(QFile::encodeName(older + QLatin1String(suffix)).constData(), 0644), 0);
        auto reopened = SqliteConnection::openFile(older);
        EXPECT_EQ(modeOf(older), 0600);
        EXPECT_EQ(modeOf(older + QStringLiteral("-wal")), 0600);
        EXPECT_EQ(modeOf(older + QStringLiteral("-shm")), 0600);
    }
    auto connection = SqliteConnection::openFile(fresh);
    EXPECT_EQ(modeOf(fresh), 0600);
    connection->executeScript(QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (1)"));
    connection->executeScript(QStringLiteral("BEGIN; INSERT INTO t VALUES (2)"));
    EXPECT_EQ(modeOf(fresh + QStringLiteral("-journal")), 0600) << "the rollback journal";
    connection->executeScript(QStringLiteral("COMMIT; PRAGMA journal_mode = WAL; INSERT INTO t VALUES (3)"));
    EXPECT_EQ(modeOf(fresh + QStringLiteral("-wal")), 0600);
    EXPECT_EQ(modeOf(fresh + QStringLiteral("-shm")), 0600);
}
