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
//
// A migration may also say how to recognise its change. One that is not
// recorded but whose change is already in the file (a file whose bookkeeping
// was lost or kept under another name) is then recorded without running.
class SqliteMigrator
{
public:
    using Migration = std::function<void(SqliteConnection &)>;
    // True when the migration's change is already in the database.
    using Probe = std::function<bool(SqliteConnection &)>;

    static QString bookkeepingTable();

    void registerMigration(const QString &identifier, Migration migration, Probe isInPlace = {});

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
        Probe isInPlace;
    };

    static void createBookkeepingTable(SqliteConnection &connection);
    static void apply(SqliteConnection &connection, const Entry &entry);
    static void record(SqliteConnection &connection, const Entry &entry);

    std::vector<Entry> m_entries;
};
