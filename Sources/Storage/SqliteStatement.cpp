#include "SqliteStatement.h"

#include "DatabaseDate.h"
#include "DatabaseError.h"

#include <sqlite3.h>

#include <utility>

SqliteStatement::SqliteStatement(sqlite3 *db, sqlite3_stmt *statement)
    : m_db(db)
    , m_statement(statement)
{
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_statement(std::exchange(other.m_statement, nullptr))
{
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_db = std::exchange(other.m_db, nullptr);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

void SqliteStatement::throwLastError(int rc) const
{
    // The connection's extended code is the most precise; fall back on the
    // code the call returned when the connection reports nothing.
    int code = sqlite3_extended_errcode(m_db);
    if ((code & 0xFF) != (rc & 0xFF))
        code = rc;
    throw DatabaseError::sqlite(code, QString::fromUtf8(sqlite3_errmsg(m_db)), sql());
}

void SqliteStatement::checkBind(int rc) const
{
    if (rc != SQLITE_OK)
        throwLastError(rc);
}

void SqliteStatement::bind(int index, std::nullptr_t)
{
    checkBind(sqlite3_bind_null(m_statement, index));
}

void SqliteStatement::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    checkBind(sqlite3_bind_text64(m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                  SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SqliteStatement::bind(int index, const std::optional<QString> &value)
{
    if (value)
        bind(index, *value);
    else
        bind(index, nullptr);
}

void SqliteStatement::bind(int index, qint64 value)
{
    checkBind(sqlite3_bind_int64(m_statement, index, value));
}

void SqliteStatement::bind(int index, double value)
{
    checkBind(sqlite3_bind_double(m_statement, index, value));
}

void SqliteStatement::bind(int index, const QDateTime &value)
{
    if (value.isValid())
        bind(index, DatabaseDate::toText(value));
    else
        bind(index, nullptr);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throwLastError(rc);
}

void SqliteStatement::run()
{
    while (step()) {
    }
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_statement);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

void SqliteStatement::requireValue(int column) const
{
    if (isNull(column)) {
        throw DatabaseError::rowDecoding(QStringLiteral("column \"%1\" holds NULL where a value is required")
                                             .arg(QString::fromUtf8(sqlite3_column_name(m_statement, column))));
    }
}

QString SqliteStatement::text(int column) const
{
    requireValue(column);
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    return QString::fromUtf8(data, size);
}

std::optional<QString> SqliteStatement::optionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

qint64 SqliteStatement::int64(int column) const
{
    requireValue(column);
    return sqlite3_column_int64(m_statement, column);
}

QDateTime SqliteStatement::date(int column) const
{
    const QString value = text(column);
    if (auto parsed = DatabaseDate::fromText(value))
        return *parsed;
    throw DatabaseError::rowDecoding(QStringLiteral("column \"%1\" holds \"%2\", which is not a date")
                                         .arg(QString::fromUtf8(sqlite3_column_name(m_statement, column)), value));
}

QString SqliteStatement::sql() const
{
    return m_statement ? QString::fromUtf8(sqlite3_sql(m_statement)) : QString();
}
