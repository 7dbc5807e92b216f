#pragma once

#include "SqliteStatement.h"

#include <QString>

#include <memory>

struct sqlite3;

// One SQLite connection, closed when the object goes. Every connection
// enforces foreign keys: SQLite leaves them off unless asked, and the schema's
// cascading deletes rely on them. Failures throw DatabaseError.
class SqliteConnection
{
public:
    // Opens (creating when missing) the database file at the path.
    static std::unique_ptr<SqliteConnection> openFile(const QString &path);
    // Opens a private database that lives in memory only.
    static std::unique_ptr<SqliteConnection> openInMemory();

    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    SqliteStatement prepare(const QString &sql);

    // Runs SQL that takes no parameters; may hold several statements.
    void executeScript(const QString &sql);

    // Prepares, binds the values in order and runs one statement.
    template<typename... Values>
    void execute(const QString &sql, const Values &...values)
    {
        SqliteStatement statement = prepare(sql);
        statement.bindAll(values...);
        statement.run();
    }

    // Rows changed by the last INSERT, UPDATE or DELETE.
    qint64 changes() const;
    bool isInTransaction() const;
    bool isInMemory() const { return m_inMemory; }

    [[noreturn]] void throwLastError(int rc, const QString &sql = {}) const;

private:
    SqliteConnection(sqlite3 *db, bool inMemory);
    static std::unique_ptr<SqliteConnection> open(const QByteArray &name, int flags, bool inMemory);

    sqlite3 *m_db;
    bool m_inMemory;
};
