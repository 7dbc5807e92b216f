#include "SqliteConnection.h"

#include "DatabaseError.h"
#include "OwnerOnlyFiles.h"

#include <sqlite3.h>

namespace {

// Waits this long for a lock held by another process (a second instance of
// the app) before an access fails with SQLITE_BUSY.
constexpr int BusyTimeoutMs = 2000;

} // namespace

SqliteConnection::SqliteConnection(sqlite3 *db, bool inMemory)
    : m_db(db)
    , m_inMemory(inMemory)
{
}

SqliteConnection::~SqliteConnection()
{
    sqlite3_close_v2(m_db);
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QByteArray &name, int flags, bool inMemory)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw DatabaseError::sqlite(code, message);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(db, inMemory));
    connection->executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
    // What is deleted (a meeting, the whole history) is overwritten in the
    // file, not left in its free pages for anyone who reads the bytes.
    connection->executeScript(QStringLiteral("PRAGMA secure_delete = ON"));
    return connection;
}

std::unique_ptr<SqliteConnection> SqliteConnection::openFile(const QString &path)
{
    // SQLite creates a database 0644 and gives its journal, WAL and shared
    // memory files the database's mode: an owner-only database keeps them all
    // private. Files from older versions are narrowed here too. A failure
    // shows when SQLite opens the file.
    OwnerOnlyFiles::prepareFile(path);
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        OwnerOnlyFiles::restrict(path + QLatin1String(suffix));
    return open(path.toUtf8(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, false);
}

std::unique_ptr<SqliteConnection> SqliteConnection::openInMemory()
{
    return open(QByteArrayLiteral(":memory:"),
                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_FULLMUTEX, true);
}

void SqliteConnection::throwLastError(int rc, const QString &sql) const
{
    int code = sqlite3_extended_errcode(m_db);
    if ((code & 0xFF) != (rc & 0xFF))
        code = rc;
    throw DatabaseError::sqlite(code, QString::fromUtf8(sqlite3_errmsg(m_db)), sql);
}

SqliteStatement SqliteConnection::prepare(const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        throwLastError(rc, sql);
    }
    return SqliteStatement(m_db, statement);
}

void SqliteConnection::executeScript(const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_exec(m_db, utf8.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throwLastError(rc, sql);
}

qint64 SqliteConnection::changes() const
{
    return sqlite3_changes64(m_db);
}

bool SqliteConnection::isInTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}
