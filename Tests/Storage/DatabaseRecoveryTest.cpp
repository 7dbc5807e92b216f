#include "StorageTestSupport.h"

#include "KelvrinMigration.h"
#include "SqliteMigrator.h"

#include <QFile>
#include <QRegularExpression>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

MeetingRecord record(const QString &id)
{
    return {id, QStringLiteral("Call"), QStringLiteral("Minutes ") + id, QString(2000, QLatin1Char('t')),
            QDateTime::currentDateTimeUtc()};
}

} // namespace

class DatabaseRecoveryTest : public StorageTest
{
protected:
    QStringList quarantined() const
    {
        return dir().entryList({QStringLiteral("*.corrupt-*")}, QDir::Files, QDir::Name);
    }

    // A real database of several pages, as bytes.
    QByteArray populatedDatabase()
    {
        const QString source = path(QStringLiteral("source.db"));
        {
            DatabaseManager manager(source);
            for (int i = 0; i < 20; ++i)
                manager.saveMeetingRecord(record(QString::number(i)));
        }
        QByteArray bytes = readAll(source);
        QFile::remove(source);
        return bytes;
    }

    void expectFreshWorkingStore(DatabaseManager &manager)
    {
        EXPECT_FALSE(manager.isPersistenceDegraded());
        EXPECT_TRUE(manager.loadMeetingRecordSummaries().isEmpty());
        manager.saveMeetingRecord(record(QStringLiteral("new")));
        EXPECT_EQ(manager.loadMeetingRecordSummaries().size(), 1);
    }
};

TEST_F(DatabaseRecoveryTest, GarbageFileIsMovedAsideWithItsSideFiles)
{
    const QByteArray garbage = QByteArray("This is a text file, not a database.\n").repeated(200);
    writeFile(path(), garbage);
    writeFile(path() + "-journal", "journal bytes");
    writeFile(path() + "-wal", "wal bytes");
    writeFile(path() + "-shm", "shm bytes");

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    DatabaseManager manager(path());
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    expectFreshWorkingStore(manager);

    const QStringList moved = quarantined();
    ASSERT_EQ(moved.size(), 4) << moved.join(", ").toStdString();
    const QRegularExpression pattern(QStringLiteral("^bramblewick\\.db\\.corrupt-(\\d+)(|-journal|-wal|-shm)$"));
    QSet<QString> times;
    QSet<QString> suffixes;
    for (const QString &name : moved) {
        const auto match = pattern.match(name);
        ASSERT_TRUE(match.hasMatch()) << name.toStdString();
        times.insert(match.captured(1));
        suffixes.insert(match.captured(2));
    }
    ASSERT_EQ(times.size(), 1);
    const qint64 stamp = times.values().first().toLongLong();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(suffixes.size(), 4);

    const QString prefix = path() + ".corrupt-" + QString::number(stamp);
    EXPECT_EQ(readAll(prefix), garbage);
    EXPECT_EQ(readAll(prefix + "-journal"), "journal bytes");
    EXPECT_EQ(readAll(prefix + "-wal"), "wal bytes");
    EXPECT_EQ(readAll(prefix + "-shm"), "shm bytes");
    // The store knows where it put the earlier history, for the user to be told.
    EXPECT_EQ(manager.quarantinedThisLaunch(), std::optional<QString>(QFileInfo(prefix).absoluteFilePath()));
    EXPECT_EQ(DatabaseManager::quarantinedDatabasePaths(path()), QStringList{QFileInfo(prefix).absoluteFilePath()});

    // A later launch on the fresh file moves nothing and has nothing to tell.
    DatabaseManager later(path());
    EXPECT_FALSE(later.quarantinedThisLaunch().has_value());
}

TEST_F(DatabaseRecoveryTest, MissingSideFilesAreSkipped)
{
    writeFile(path(), QByteArray(4096, 'x'));
    writeFile(path() + "-shm", "shm bytes");
    DatabaseManager manager(path());
    expectFreshWorkingStore(manager);
    const QStringList moved = quarantined();
    ASSERT_EQ(moved.size(), 2);
    EXPECT_TRUE(moved.at(0).endsWith(QStringLiteral("-shm")) || moved.at(1).endsWith(QStringLiteral("-shm")));
}

// When the unreadable file cannot be moved, it is left exactly as it was and
// the store still starts, in memory.
TEST_F(DatabaseRecoveryTest, UnmovableUnreadableFileIsKeptAndTheStoreRunsInMemory)
{
    const QByteArray garbage(8192, 'g');
    writeFile(path(), garbage);
    // Folders already hold every name the quarantine could pick in the next
    // few seconds, so the move is refused.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (qint64 t = now; t < now + 5; ++t)
        ASSERT_TRUE(dir().mkpath(QStringLiteral("bramblewick.db.corrupt-%1/keep").arg(t)));

    DatabaseManager manager(path());
    EXPECT_TRUE(manager.isPersistenceDegraded());
    EXPECT_EQ(readAll(path()), garbage);
    manager.saveMeetingRecord(record(QStringLiteral("in-memory")));
    EXPECT_EQ(manager.loadMeetingRecordSummaries().size(), 1);
    EXPECT_EQ(readAll(path()), garbage);
}

// A database cut short, inside its header or inside its pages.
class DatabaseTruncationTest : public DatabaseRecoveryTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(DatabaseTruncationTest, CutFileIsMovedAsideAndReplaced)
{
    const QByteArray whole = populatedDatabase();
    ASSERT_GE(whole.size(), 4 * 4096);
    const int cut = GetParam() >= 0 ? GetParam() : int(whole.size()) + GetParam();
    writeFile(path(), whole.left(cut));

    DatabaseManager manager(path());
    expectFreshWorkingStore(manager);
    const QStringList moved = quarantined();
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(readAll(dir().filePath(moved.first())), whole.left(cut));
}

INSTANTIATE_TEST_SUITE_P(Cuts, DatabaseTruncationTest,
                         ::testing::Values(10,       // inside the magic text
                                           60,       // inside the header
                                           4096 + 100, // inside the second page
                                           2 * 4096, // at a page boundary, pages missing
                                           -1));     // the last byte missing

// Damaged files made from a real store file. Each must be recognised before
// anything is written into it: the copy moved aside is byte for byte the file
// as it was found, and a fresh store takes its place.
struct Damage
{
    const char *name;
    // Damages the bytes of a populated store file.
    void (*apply)(QByteArray &file, const QString &scratchPath);
};

void PrintTo(const Damage &damage, std::ostream *out)
{
    *out << damage.name;
}

// The first byte of a table's root page, read from a copy of the file.
qsizetype rootPageOffset(const QByteArray &file, const QString &scratchPath, const QString &table)
{
    writeFile(scratchPath, file);
    auto db = SqliteConnection::openFile(scratchPath);
    SqliteStatement select = db->prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"));
    select.bind(1, table);
    EXPECT_TRUE(select.step());
    const qint64 page = select.int64(0);
    const int pageSize = (quint8(file.at(16)) << 8) | quint8(file.at(17));
    return qsizetype((page - 1) * pageSize);
}

class DatabaseDamageTest : public DatabaseRecoveryTest, public ::testing::WithParamInterface<Damage>
{
};

TEST_P(DatabaseDamageTest, DamagedFileIsMovedAsideUntouched)
{
    QByteArray damaged = populatedDatabase();
    GetParam().apply(damaged, path(QStringLiteral("scratch.db")));
    QFile::remove(path(QStringLiteral("scratch.db")));
    writeFile(path(), damaged);

    DatabaseManager manager(path());
    expectFreshWorkingStore(manager);
    const QStringList moved = quarantined();
    ASSERT_EQ(moved.size(), 1) << moved.join(", ").toStdString();
    EXPECT_TRUE(readAll(dir().filePath(moved.first())) == damaged) << "the file was changed before it was moved";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseDamageTest,
    ::testing::Values(
        // Page 1's b-tree header starts at byte 100; its cell count at 103.
        Damage{"PageOneCellCountZeroed", [](QByteArray &file, const QString &) { file[103] = 0; file[104] = 0; }},
        // The bookkeeping table's rows no longer match their index.
        Damage{"BookkeepingRowsDamaged",
               [](QByteArray &file, const QString &scratch) {
                   const qsizetype page = rootPageOffset(file, scratch, SqliteMigrator::bookkeepingTable());
                   const QByteArray id("v5_principalScoping");
                   const qsizetype at = file.indexOf(id, page);
                   ASSERT_GE(at, page);
                   ASSERT_LT(at, page + 4096);
                   file[at] = 'w';
               }},
        // One bit of a table page's cell pointer array.
        Damage{"FlippedByteInATablePage",
               [](QByteArray &file, const QString &scratch) {
                   const qsizetype page = rootPageOffset(file, scratch, QStringLiteral("meeting_records"));
                   file[page + 12] = char(file.at(page + 12) ^ 0x40);
               }},
        // The header names a schema format this SQLite does not know.
        Damage{"UnknownSchemaFormat", [](QByteArray &file, const QString &) { file[47] = 9; }}),
    [](const ::testing::TestParamInfo<Damage> &info) { return std::string(info.param.name); });

TEST_F(DatabaseRecoveryTest, ZeroLengthFileIsAValidEmptyDatabase)
{
    writeFile(path(), QByteArray());
    DatabaseManager manager(path());
    expectFreshWorkingStore(manager);
    EXPECT_TRUE(quarantined().isEmpty());
}

TEST_F(DatabaseRecoveryTest, IntactDatabaseIsNeverMoved)
{
    writeFile(path(), populatedDatabase());
    DatabaseManager manager(path());
    EXPECT_FALSE(manager.isPersistenceDegraded());
    EXPECT_EQ(manager.loadMeetingRecordSummaries().size(), 20);
    EXPECT_TRUE(quarantined().isEmpty());
    EXPECT_FALSE(manager.quarantinedThisLaunch().has_value());
}

// A regular file stands where the data folder should be: the file cannot be
// created (whoever runs the test, root included), which is no sign of a bad
// database, so nothing is moved and the store runs in memory.
TEST_F(DatabaseRecoveryTest, UnusableLocationFallsBackToMemory)
{
    const QString blocker = path(QStringLiteral("Kelvrin"));
    writeFile(blocker, "not a folder");
    const QString databasePath = blocker + QStringLiteral("/bramblewick.db");

    {
        DatabaseManager manager(databasePath);
        EXPECT_TRUE(manager.isPersistenceDegraded());
        manager.saveMeetingRecord(record(QStringLiteral("kept-in-memory")));
        manager.saveJDSession({"s", "T", "JD", std::nullopt, std::nullopt, std::nullopt,
                               QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc()});
        EXPECT_EQ(manager.loadMeetingRecordSummaries().size(), 1);
        EXPECT_TRUE(manager.loadMeetingRecord(QStringLiteral("kept-in-memory")).has_value());
        EXPECT_EQ(manager.loadJDSessions().size(), 1);
        manager.purgeAllMeetingRecords();
        EXPECT_TRUE(manager.loadMeetingRecordSummaries().isEmpty());
        manager.saveMeetingRecord(record(QStringLiteral("lost-at-exit")));
    }
    EXPECT_EQ(readAll(blocker), "not a folder");
    EXPECT_TRUE(quarantined().isEmpty());

    DatabaseManager nextLaunch(databasePath);
    EXPECT_TRUE(nextLaunch.isPersistenceDegraded());
    EXPECT_TRUE(nextLaunch.loadMeetingRecordSummaries().isEmpty());
}

TEST_F(DatabaseRecoveryTest, FolderInPlaceOfTheFileIsLeftAlone)
{
    ASSERT_TRUE(dir().mkdir(QStringLiteral("bramblewick.db")));
    DatabaseManager manager(path());
    EXPECT_TRUE(manager.isPersistenceDegraded());
    EXPECT_TRUE(QFileInfo(path()).isDir());
    EXPECT_TRUE(quarantined().isEmpty());
}


TEST_F(DatabaseRecoveryTest, DefaultFileLivesInTheDataFolder)
{
    const QString dataFolder = KelvrinMigration::applicationSupportDirectory();
    EXPECT_EQ(DatabaseManager::defaultDatabasePath(), QDir(dataFolder).filePath(QStringLiteral("bramblewick.db")));
    EXPECT_TRUE(dataFolder.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

// The same, end to end: the data folder's place is taken by a regular file.
TEST_F(DatabaseRecoveryTest, DataFolderThatIsAFileGivesADegradedStore)
{
    const QString dataFolder = KelvrinMigration::applicationSupportDirectory();
    QDir(dataFolder).removeRecursively();
    writeFile(dataFolder, "in the way");
    {
        DatabaseManager manager(DatabaseManager::defaultDatabasePath());
        EXPECT_TRUE(manager.isPersistenceDegraded());
    }
    EXPECT_EQ(readAll(dataFolder), "in the way");
    QFile::remove(dataFolder);
}

// The app's store opens at its first use: until then the file, damaged or
// not, is not touched, and nothing is created.
TEST_F(DatabaseRecoveryTest, TheAppsStoreOpensAndRecoversAtItsFirstUse)
{
    DatabaseManager fresh(path(QStringLiteral("fresh.db")), DatabaseManager::OpenOnFirstUse());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("fresh.db"))));
    EXPECT_FALSE(fresh.isPersistenceDegraded());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("fresh.db"))));

    const QByteArray garbage = QByteArray("This is a text file, not a database.\n").repeated(200);
    writeFile(path(), garbage);
    DatabaseManager manager(path(), DatabaseManager::OpenOnFirstUse());
    EXPECT_EQ(readAll(path()), garbage);
    EXPECT_TRUE(quarantined().isEmpty());
    manager.saveMeetingRecord(record(QStringLiteral("first")));
    ASSERT_EQ(quarantined().size(), 1);
    EXPECT_TRUE(quarantined().first().startsWith(QStringLiteral("bramblewick.db.corrupt-")));
    EXPECT_FALSE(manager.isPersistenceDegraded());
    EXPECT_EQ(manager.loadMeetingRecordSummaries().size(), 1);
}
