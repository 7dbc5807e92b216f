#pragma once

class SqliteConnection;

// A transaction that rolls back unless committed, so an exception anywhere
// inside leaves the database as it was.
class SqliteTransaction
{
public:
    enum class Kind {
        // Takes the write lock at once: every write access starts this way, so
        // two writers never meet half-way.
        Immediate,
        // Takes locks as statements need them; used for reads.
        Deferred,
    };

    explicit SqliteTransaction(SqliteConnection &connection, Kind kind = Kind::Immediate);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;

    void commit();

private:
    SqliteConnection &m_connection;
    bool m_finished = false;
};
