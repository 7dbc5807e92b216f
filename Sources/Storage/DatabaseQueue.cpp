#include "DatabaseQueue.h"

DatabaseQueue::DatabaseQueue(std::unique_ptr<SqliteConnection> connection)
    : m_connection(std::move(connection))
{
}

DatabaseQueue::~DatabaseQueue() = default;

DatabaseQueue::QueryOnlyScope::QueryOnlyScope(SqliteConnection &connection)
    : m_connection(connection)
{
    m_connection.executeScript(QStringLiteral("PRAGMA query_only = 1"));
}

DatabaseQueue::QueryOnlyScope::~QueryOnlyScope()
{
    try {
        m_connection.executeScript(QStringLiteral("PRAGMA query_only = 0"));
    } catch (...) {
        // Cannot fail on an open connection; nothing to report from here.
    }
}
