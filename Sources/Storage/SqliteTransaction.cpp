#include "SqliteTransaction.h"

#include "SqliteConnection.h"

SqliteTransaction::SqliteTransaction(SqliteConnection &connection, Kind kind)
    : m_connection(connection)
{
    m_connection.executeScript(kind == Kind::Immediate ? QStringLiteral("BEGIN IMMEDIATE")
                                                       : QStringLiteral("BEGIN DEFERRED"));
}

SqliteTransaction::~SqliteTransaction()
{
    if (m_finished || !m_connection.isInTransaction())
        return;
    try {
        m_connection.executeScript(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // Nothing more can be done here; SQLite rolls back on close anyway.
    }
}

void SqliteTransaction::commit()
{
    m_connection.executeScript(QStringLiteral("COMMIT"));
    m_finished = true;
}
