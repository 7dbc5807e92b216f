#pragma once

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement. Values are always bound as parameters, never pasted
// into the SQL text. Parameter and column indexes follow SQLite: parameters
// count from 1, columns from 0. Every failure throws DatabaseError.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, sqlite3_stmt *statement);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    void bind(int index, std::nullptr_t);
    void bind(int index, const QString &value);
    void bind(int index, const char *value) = delete; // bind QString or QStringLiteral
    void bind(int index, const std::optional<QString> &value);
    void bind(int index, qint64 value);
    void bind(int index, int value) { bind(index, qint64(value)); }
    void bind(int index, double value);
    // Stored as UTC text; an invalid date is bound as NULL.
    void bind(int index, const QDateTime &value);

    // Binds the values to the parameters 1, 2, ... in order.
    template<typename... Values>
    void bindAll(const Values &...values)
    {
        int index = 1;
        (bind(index++, values), ...);
    }

    // Runs one step: true when a row is ready to read, false when done.
    bool step();
    // Steps until the statement is done, skipping any rows.
    void run();
    // Makes the statement ready to run again; bindings stay.
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    // The readers below throw a row-decoding DatabaseError for a NULL value
    // (or, for dates, a text that is no date); the optional ones take NULL.
    QString text(int column) const;
    std::optional<QString> optionalText(int column) const;
    qint64 int64(int column) const;
    QDateTime date(int column) const;

    QString sql() const;

private:
    [[noreturn]] void throwLastError(int rc) const;
    void checkBind(int rc) const;
    void requireValue(int column) const;

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
};
