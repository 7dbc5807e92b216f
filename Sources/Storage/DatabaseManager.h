#pragma once

#include "DatabaseQueue.h"
#include "InterviewLog.h"
#include "JDSession.h"
#include "MeetingRecord.h"
#include "MeetingRecordSummary.h"
#include "QuestionBrief.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>

// The local store: one SQLite database "bramblewick.db" in the data folder,
// migrated on open. A file SQLite reports as corrupt or not a database is
// moved aside (never deleted) and replaced by a fresh one; when the file
// cannot be used for any other reason the store runs on an in-memory database
// for the life of the process and says so through isPersistenceDegraded().
//
// Rows belong to the account signed in when they were saved; reads and
// deletes see only the current account's rows (signed out: only rows without
// an owner). The first signed-in read or delete in a database adopts every
// row that has no owner, once per database file.
//
// Meeting records and interview logs hold what was said in calls: while the
// user keeps no history ("Save meeting minutes & transcripts" is off,
// TranscriptRetention), their saves write nothing, whoever calls them.
// Deleting a meeting, or all of them, deletes every copy of their minutes the
// store holds, and SQLite overwrites what it deletes.
//
// Every operation is synchronous, throws DatabaseError, and reads the account
// on the calling thread: called off the main thread it acts as signed out.
class DatabaseManager
{
public:
    struct OpenResult
    {
        std::unique_ptr<DatabaseQueue> queue;
        bool isPersistenceDegraded = false;
        // Where the unreadable file was moved, when this open moved it.
        std::optional<QString> quarantinedTo;
    };

    // The process-wide store on the default path, opened on first use.
    static DatabaseManager &shared();
    // Makes `manager` the process-wide store (the app's composition root owns
    // it); nullptr goes back to the store on the default path.
    static void setShared(DatabaseManager *manager);
    static QString databaseFileName();
    // "bramblewick.db" in the data folder.
    static QString defaultDatabasePath();

    // Opens (with recovery) the database at the path.
    explicit DatabaseManager(const QString &path);
    // The app's store: opens (with recovery) on its first use, not when built,
    // so that the app's start does not wait for the file's checks and
    // migrations. A concurrent first use waits for the open.
    struct OpenOnFirstUse
    {
    };
    DatabaseManager(const QString &path, OpenOnFirstUse);
    ~DatabaseManager();
    DatabaseManager(const DatabaseManager &) = delete;
    DatabaseManager &operator=(const DatabaseManager &) = delete;

    // True when the file could not be used and the store keeps its rows in
    // memory until the process ends.
    bool isPersistenceDegraded() const;
    // Where this store's open moved an unreadable database file (the earlier
    // history), so the user can be told; none when nothing was moved.
    std::optional<QString> quarantinedThisLaunch() const;
    // The connection, for the brief cache's writers and for inspection.
    DatabaseQueue &dbQueue() { return queue(); }

    static OpenResult openWithRecovery(const QString &path);
    // Moves the file and its "-journal", "-wal" and "-shm" files to the same
    // names with ".corrupt-<Unix time>" inserted before the suffix.
    static void quarantineUnreadableDatabase(const QString &path);
    // The database files moved aside beside `path` so far, oldest first
    // (their side files not listed).
    static QStringList quarantinedDatabasePaths(const QString &path);

    void saveJDSession(const JDSession &session);
    QList<JDSession> loadJDSessions();
    void deleteJDSession(const QString &id);

    // Whether call content may be written now: the user keeps history.
    static bool keepsCallHistory();

    // A log whose session no longer exists is kept, without the session.
    // False when nothing was written: the user keeps no history.
    bool saveInterviewLog(const InterviewLog &log);

    // False when nothing was written: the user keeps no history.
    bool saveMeetingRecord(const MeetingRecord &record);
    // Saves the record as a row of the given account (none: a row without an
    // owner), whoever is signed in now.
    bool saveMeetingRecord(const MeetingRecord &record, const std::optional<QString> &principalId);
    // Replaces the minutes of the given account's record (none: a row without
    // an owner), and its transcript when one is given, leaving its title and
    // date. False when that account has no such record (deleted meanwhile),
    // or when the user keeps no history (nothing is written then).
    bool updateMeetingRecordMinutes(const QString &id, const QString &minutes,
                                    const std::optional<QString> &principalId,
                                    const std::optional<QString> &transcript = std::nullopt);
    QList<MeetingRecordSummary> loadMeetingRecordSummaries();
    std::optional<MeetingRecord> loadMeetingRecord(const QString &id);
    // With the record go the copies of its minutes that earlier versions
    // kept as interview logs.
    void deleteMeetingRecord(const QString &id);
    // Every meeting of the account, and every copy of minutes kept as an
    // interview log.
    void purgeAllMeetingRecords();

    // The newest brief of the signed-in account for the context whose expiry
    // is after `now`; none when signed out.
    std::optional<QuestionBrief> latestQuestionBriefCache(QuestionBriefContextType contextType,
                                                          const QDateTime &now);

private:
    static bool indicatesCorruption(const std::exception_ptr &error);
    static std::unique_ptr<DatabaseQueue> openMigratedFileQueue(const QString &path);
    static void runMigrations(DatabaseQueue &queue);
    static std::optional<QString> resolveRealPrincipalId();
    static void ensureLegacyRowsAdopted(const std::optional<QString> &principalId, SqliteConnection &db);

    // Opens the store on the first call.
    DatabaseQueue &queue() const;

    QString m_path;
    mutable std::once_flag m_opened;
    mutable std::unique_ptr<DatabaseQueue> m_dbQueue;
    mutable bool m_isPersistenceDegraded = false;
    mutable std::optional<QString> m_quarantinedThisLaunch;
};
