#include "DatabaseSchema.h"

#include "SqliteConnection.h"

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
    });

    migrator.registerMigration(QStringLiteral("v2_interviewLogs"), [](SqliteConnection &db) {
        db.executeScript(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"interview_logs\" ("
            "\"id\" TEXT PRIMARY KEY NOT NULL, "
            "\"sessionId\" TEXT REFERENCES \"jd_sessions\"(\"id\") ON DELETE CASCADE, "
            "\"userQuery\" TEXT NOT NULL, "
            "\"advisoryResponse\" TEXT NOT NULL, "
            "\"depthLevel\" INTEGER NOT NULL, "
            "\"createdAt\" TEXT NOT NULL);"));
    });

    migrator.registerMigration(QStringLiteral("v3_meetingRecords"), [](SqliteConnection &db) {
        db.executeScript(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"meeting_records\" ("
            "\"id\" TEXT PRIMARY KEY NOT NULL, "
            "\"title\" TEXT NOT NULL, "
            "\"minutes\" TEXT NOT NULL, "
            "\"transcript\" TEXT NOT NULL, "
            "\"createdAt\" TEXT NOT NULL);"));
    });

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
    });

    migrator.registerMigration(QStringLiteral("v5_principalScoping"), [](SqliteConnection &db) {
        for (const QString &table : ownedTables()) {
            db.executeScript(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN \"principalId\" TEXT;"
                                            "CREATE INDEX IF NOT EXISTS \"idx_%1_principalId\" ON \"%1\"(\"principalId\");")
                                 .arg(table));
        }
        db.executeScript(QStringLiteral("CREATE TABLE IF NOT EXISTS \"principal_adoption\" ("
                                        "\"principalId\" TEXT NOT NULL, "
                                        "\"adoptedAt\" TEXT NOT NULL);"));
    });

    return migrator;
}
