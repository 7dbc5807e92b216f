#include "DatabaseSchema.h"

#include "SqliteConnection.h"

namespace {

bool schemaHas(SqliteConnection &db, const char *type, const QString &name)
{
    SqliteStatement select =
        db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?"));
    select.bindAll(QString::fromLatin1(type), name);
    return select.step();
}

bool tableExists(SqliteConnection &db, const QString &table)
{
    return schemaHas(db, "table", table);
}

bool indexExists(SqliteConnection &db, const QString &index)
{
    return schemaHas(db, "index", index);
}

bool hasColumn(SqliteConnection &db, const QString &table, const QString &column)
{
    SqliteStatement select = db.prepare(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ?"));
    select.bindAll(table, column);
    return select.step();
}

QString principalIndex(const QString &table)
{
    return QStringLiteral("idx_%1_principalId").arg(table);
}

} // namespace

QStringList DatabaseSchema::ownedTables()
{
    return {QStringLiteral("meeting_records"), QStringLiteral("jd_sessions"), QStringLiteral("resumes"),
            QStringLiteral("interview_logs")};
}

SqliteMigrator DatabaseSchema::migrator()
{
    SqliteMigrator migrator;

    migrator.registerMigration(QStringLiteral("v1_createTables"), [](SqliteConnection &db) {
        db.executeScript(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"jd_sessions\" ("
            "\"id\" TEXT PRIMARY KEY NOT NULL, "
            "\"title\" TEXT NOT NULL, "
            "\"rawJobDescription\" TEXT NOT NULL, "
            "\"companyIntel\" TEXT, "
            "\"compensationIntel\" TEXT, "
            "\"analysisJSON\" TEXT, "
            "\"createdAt\" TEXT NOT NULL, "
            "\"updatedAt\" TEXT NOT NULL);"
            "CREATE TABLE IF NOT EXISTS \"resumes\" ("
            "\"id\" TEXT PRIMARY KEY NOT NULL, "
            "\"label\" TEXT NOT NULL, "
            "\"rawContent\" TEXT NOT NULL, "
            "\"createdAt\" TEXT NOT NULL);"));
    }, [](SqliteConnection &db) { return tableExists(db, QStringLiteral("jd_sessions")) && tableExists(db, QStringLiteral("resumes")); });

    migrator.registerMigration(QStringLiteral("v2_interviewLogs"), [](SqliteConnection &db) {
        db.executeScript(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"interview_logs\" ("
            "\"id\" TEXT PRIMARY KEY NOT NULL, "
            "\"sessionId\" TEXT REFERENCES \"jd_sessions\"(\"id\") ON DELETE CASCADE, "
            "\"userQuery\" TEXT NOT NULL, "
            "\"advisoryResponse\" TEXT NOT NULL, "
            "\"depthLevel\" INTEGER NOT NULL, "
            "\"createdAt\" TEXT NOT NULL);"));
    }, [](SqliteConnection &db) { return tableExists(db, QStringLiteral("interview_logs")); });

    migrator.registerMigration(QStringLiteral("v3_meetingRecords"), [](SqliteConnection &db) {
        db.executeScript(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"meeting_records\" ("
            "\"id\" TEXT PRIMARY KEY NOT NULL, "
            "\"title\" TEXT NOT NULL, "
            "\"minutes\" TEXT NOT NULL, "
            "\"transcript\" TEXT NOT NULL, "
            "\"createdAt\" TEXT NOT NULL);"));
    }, [](SqliteConnection &db) { return tableExists(db, QStringLiteral("meeting_records")); });

    migrator.registerMigration(QStringLiteral("v4_questionBriefCache"), [](SqliteConnection &db) {
        db.executeScript(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"question_brief_cache\" ("
            "\"briefId\" TEXT PRIMARY KEY NOT NULL, "
            "\"userId\" TEXT NOT NULL, "
            "\"seatId\" TEXT, "
            "\"schemaVersion\" INTEGER NOT NULL, "
            "\"contextType\" TEXT NOT NULL, "
            "\"payloadJSON\" TEXT NOT NULL, "
            "\"sourceRefsJSON\" TEXT NOT NULL, "
            "\"createdAt\" TEXT NOT NULL, "
            "\"expiresAt\" TEXT NOT NULL, "
            "\"cachedAt\" TEXT NOT NULL);"
            "CREATE INDEX IF NOT EXISTS \"idx_question_brief_cache_context_expiry\" "
            "ON \"question_brief_cache\"(\"contextType\", \"expiresAt\");"));
    }, [](SqliteConnection &db) {
        return tableExists(db, QStringLiteral("question_brief_cache"))
            && indexExists(db, QStringLiteral("idx_question_brief_cache_context_expiry"));
    });

    // A file may hold part of this change (scoped by hand, or by an older
    // build that stopped half-way): only what is missing is added.
    migrator.registerMigration(QStringLiteral("v5_principalScoping"), [](SqliteConnection &db) {
        for (const QString &table : ownedTables()) {
            if (!hasColumn(db, table, QStringLiteral("principalId")))
                db.executeScript(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN \"principalId\" TEXT;").arg(table));
            db.executeScript(QStringLiteral("CREATE INDEX IF NOT EXISTS \"%1\" ON \"%2\"(\"principalId\");")
                                 .arg(principalIndex(table), table));
        }
        db.executeScript(QStringLiteral("CREATE TABLE IF NOT EXISTS \"principal_adoption\" ("
                                        "\"principalId\" TEXT NOT NULL, "
                                        "\"adoptedAt\" TEXT NOT NULL);"));
    }, [](SqliteConnection &db) {
        for (const QString &table : ownedTables()) {
            if (!hasColumn(db, table, QStringLiteral("principalId")) || !indexExists(db, principalIndex(table)))
                return false;
        }
        return tableExists(db, QStringLiteral("principal_adoption"));
    });

    return migrator;
}
