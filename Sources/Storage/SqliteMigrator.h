#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class SqliteConnection;

// Applies named schema migrations in the order they were registered, each
// once per database: every migration runs in its own transaction and is
// recorded by identifier in a bookkeeping table in the same file when it
// commits. Foreign-key checks are deferred to the end of each migration.
class SqliteMigrator
{
public:
    using Migration = std::function<void(SqliteConnection &)>;

    static QString bookkeepingTable();

    void registerMigration(const QString &identifier, Migration migration);

    // Applies every pending migration, or those up to and including `upTo`.
    // A failing migration rolls back and its error is thrown; the ones before
    // it stay applied.
    void migrate(SqliteConnection &connection, const std::optional<QString> &upTo = std::nullopt) const;

    QStringList identifiers() const;
    // The identifiers recorded in the database (empty when it has never been
    // migrated).
    static QStringList appliedIdentifiers(SqliteConnection &connection);

private:
    struct Entry
    {
        QString identifier;
        Migration migration;
    };

    static void createBookkeepingTable(SqliteConnection &connection);
    static void apply(SqliteConnection &connection, const Entry &entry);

    std::vector<Entry> m_entries;
};
