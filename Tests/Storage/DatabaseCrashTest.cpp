#include "StorageTestSupport.h"

#include <QProcess>

#include <csignal>
#include <random>
#include <set>

#include <sys/types.h>

namespace {

struct Reported
{
    std::set<QString> sessions;
    std::set<QString> logs;
    std::set<QString> meetings;
};

std::set<QString> column(DatabaseManager &db, const QString &sql)
{
    return db.dbQueue().inDatabase([&](SqliteConnection &c) {
        std::set<QString> values;
        SqliteStatement select = c.prepare(sql);
        while (select.step())
            values.insert(select.text(0));
        return values;
    });
}

bool includes(const std::set<QString> &all, const std::set<QString> &part)
{
    return std::includes(all.begin(), all.end(), part.begin(), part.end());
}

} // namespace

class DatabaseCrashTest : public StorageTest
{
};

// A writer killed at any moment leaves a database that opens as it is (no
// quarantine, no fallback) and holds every record it had reported saved.
TEST_F(DatabaseCrashTest, KilledWriterLosesNoReportedRecord)
{
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> linesBeforeKill(1, 10);
    Reported reported;

    for (int round = 0; round < 20; ++round) {
        const int target = linesBeforeKill(random);
        QProcess writer;
        writer.setStandardErrorFile(QProcess::nullDevice());
        writer.start(QStringLiteral(KELVRIN_CRASH_WRITER), {path(), QStringLiteral("r%1").arg(round)});
        ASSERT_TRUE(writer.waitForStarted(10000));

        int lines = 0;
        QByteArray pending;
        auto collect = [&] {
            pending += writer.readAllStandardOutput();
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QList<QByteArray> parts = pending.left(end).split(' ');
                pending.remove(0, end + 1);
                ASSERT_EQ(parts.size(), 2);
                const QString id = QString::fromUtf8(parts.at(1));
                if (parts.at(0) == "session")
                    reported.sessions.insert(id);
                else if (parts.at(0) == "log")
                    reported.logs.insert(id);
                else
                    reported.meetings.insert(id);
                ++lines;
            }
        };
        while (lines < target) {
            ASSERT_TRUE(writer.waitForReadyRead(10000)) << "writer stopped in round " << round;
            collect();
        }
        ::kill(pid_t(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(10000));
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
        collect(); // lines that were in the pipe when it died were reported too

        DatabaseManager reopened(path());
        ASSERT_FALSE(reopened.isPersistenceDegraded()) << "round " << round;
        ASSERT_TRUE(dir().entryList({QStringLiteral("*.corrupt-*")}).isEmpty()) << "round " << round;
        EXPECT_TRUE(includes(column(reopened, QStringLiteral("SELECT id FROM jd_sessions")), reported.sessions));
        EXPECT_TRUE(includes(column(reopened, QStringLiteral("SELECT id FROM interview_logs")), reported.logs));
        EXPECT_TRUE(includes(column(reopened, QStringLiteral("SELECT id FROM meeting_records")), reported.meetings));
        const auto check = column(reopened, QStringLiteral("PRAGMA integrity_check"));
        EXPECT_EQ(check, std::set<QString>({QStringLiteral("ok")})) << "round " << round;
    }
    EXPECT_GE(reported.sessions.size() + reported.logs.size() + reported.meetings.size(), 20u);
}
