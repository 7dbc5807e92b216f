#pragma once

#include "SqliteConnection.h"
#include "SqliteTransaction.h"

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

// Serialises every access to one connection: the calling thread waits until
// the connection is free and runs its work there. A write access is one
// transaction that commits when the work returns and rolls back when it
// throws. Accesses must not be nested.
class DatabaseQueue
{
public:
    explicit DatabaseQueue(std::unique_ptr<SqliteConnection> connection);
    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue &) = delete;
    DatabaseQueue &operator=(const DatabaseQueue &) = delete;

    bool isInMemory() const { return m_connection->isInMemory(); }

    template<typename Work>
    auto write(Work &&work) -> std::invoke_result_t<Work, SqliteConnection &>
    {
        std::lock_guard lock(m_mutex);
        return inTransaction(SqliteTransaction::Kind::Immediate, std::forward<Work>(work));
    }

    // A read access: one transaction in which writing is refused.
    template<typename Work>
    auto read(Work &&work) -> std::invoke_result_t<Work, SqliteConnection &>
    {
        std::lock_guard lock(m_mutex);
        QueryOnlyScope queryOnly(*m_connection);
        return inTransaction(SqliteTransaction::Kind::Deferred, std::forward<Work>(work));
    }

    // Runs the work on the connection outside any transaction (the migrator
    // manages its own).
    template<typename Work>
    auto inDatabase(Work &&work) -> std::invoke_result_t<Work, SqliteConnection &>
    {
        std::lock_guard lock(m_mutex);
        return std::forward<Work>(work)(*m_connection);
    }

private:
    // Runs the work in one transaction, committed only when the work returns;
    // the caller holds the lock.
    template<typename Work>
    auto inTransaction(SqliteTransaction::Kind kind, Work &&work) -> std::invoke_result_t<Work, SqliteConnection &>
    {
        SqliteTransaction transaction(*m_connection, kind);
        if constexpr (std::is_void_v<std::invoke_result_t<Work, SqliteConnection &>>) {
            std::forward<Work>(work)(*m_connection);
            transaction.commit();
        } else {
            auto result = std::forward<Work>(work)(*m_connection);
            transaction.commit();
            return result;
        }
    }

    class QueryOnlyScope
    {
    public:
        explicit QueryOnlyScope(SqliteConnection &connection);
        ~QueryOnlyScope();

    private:
        SqliteConnection &m_connection;
    };

    std::mutex m_mutex;
    std::unique_ptr<SqliteConnection> m_connection;
};
