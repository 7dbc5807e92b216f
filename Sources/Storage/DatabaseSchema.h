#pragma once

#include "SqliteMigrator.h"

#include <QStringList>

// The schema of the local store, as its ordered migrations.
class DatabaseSchema
{
public:
    DatabaseSchema() = delete;

    // The tables whose rows belong to an account through "principalId", in
    // the order in which adoption visits them.
    static QStringList ownedTables();

    static SqliteMigrator migrator();
};
