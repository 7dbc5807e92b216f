#include "SqliteMigrator.h"

#include "DatabaseError.h"
#include "SqliteConnection.h"
#include "SqliteTransaction.h"

#include <sqlite3.h>

#include <stdexcept>

namespace {

// Turns foreign-key enforcement off for the life of the object. The pragma is
// a no-op inside a transaction, so the scope is opened before the
// migration's transaction begins.
class ForeignKeysOff
{
public:
    explicit ForeignKeysOff(SqliteConnection &connection)
        : m_connection(connection)
    {
        m_connection.executeScript(QStringLiteral("PRAGMA foreign_keys = OFF"));
    }
    ~ForeignKeysOff()
    {
        try {
            m_connection.executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
        } catch (...) {
        }
    }

private:
    SqliteConnection &m_connection;
};

} // namespace

QString SqliteMigrator::bookkeepingTable()
{
    return QStringLiteral("kelvrin_migrations");
}

void SqliteMigrator::registerMigration(const QString &identifier, Migration migration, Probe isInPlace)
{
    for (const auto &entry : m_entries) {
        if (entry.identifier == identifier)
            throw std::logic_error("migration registered twice: " + identifier.toStdString());
    }
    m_entries.push_back({identifier, std::move(migration), std::move(isInPlace)});
}

QStringList SqliteMigrator::identifiers() const
{
    QStringList result;
    for (const auto &entry : m_entries)
        result << entry.identifier;
    return result;
}

void SqliteMigrator::createBookkeepingTable(SqliteConnection &connection)
{
    connection.executeScript(QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (\"identifier\" TEXT NOT NULL PRIMARY KEY)")
                                 .arg(bookkeepingTable()));
}

QStringList SqliteMigrator::appliedIdentifiers(SqliteConnection &connection)
{
    SqliteStatement exists = connection.prepare(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    exists.bindAll(bookkeepingTable());
    if (!exists.step())
        return {};
    SqliteStatement select = connection.prepare(
        QStringLiteral("SELECT identifier FROM \"%1\" ORDER BY rowid").arg(bookkeepingTable()));
    QStringList result;
    while (select.step())
        result << select.text(0);
    return result;
}

void SqliteMigrator::apply(SqliteConnection &connection, const Entry &entry)
{
    ForeignKeysOff foreignKeysOff(connection);
    SqliteTransaction transaction(connection, SqliteTransaction::Kind::Immediate);
    entry.migration(connection);

    SqliteStatement check = connection.prepare(QStringLiteral("PRAGMA foreign_key_check"));
    if (check.step()) {
        throw DatabaseError::sqlite(SQLITE_CONSTRAINT_FOREIGNKEY,
                                    QStringLiteral("FOREIGN KEY constraint failed in table %1 after migration %2")
                                        .arg(check.text(0), entry.identifier));
    }
    connection.execute(QStringLiteral("INSERT INTO \"%1\" (identifier) VALUES (?)").arg(bookkeepingTable()),
                       entry.identifier);
    transaction.commit();
}

void SqliteMigrator::record(SqliteConnection &connection, const Entry &entry)
{
    SqliteTransaction transaction(connection, SqliteTransaction::Kind::Immediate);
    connection.execute(QStringLiteral("INSERT INTO \"%1\" (identifier) VALUES (?)").arg(bookkeepingTable()),
                       entry.identifier);
    transaction.commit();
}

void SqliteMigrator::migrate(SqliteConnection &connection, const std::optional<QString> &upTo) const
{
    if (upTo && !identifiers().contains(*upTo))
        throw std::logic_error("no migration named " + upTo->toStdString());

    createBookkeepingTable(connection);
    const QStringList applied = appliedIdentifiers(connection);
    for (const auto &entry : m_entries) {
        if (!applied.contains(entry.identifier)) {
            if (entry.isInPlace && entry.isInPlace(connection))
                record(connection, entry);
            else
                apply(connection, entry);
        }
        if (upTo && entry.identifier == *upTo)
            break;
    }
}
