#include "KelvrinMigration.h"

#include "KelvrinLogger.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Each case gets a data home of its own.
class DataFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_saved); }

    QString at(const QString &relative) const { return m_home.filePath(relative); }

    void writeFile(const QString &relative, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(at(relative)).path());
        QFile file(at(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray readFile(const QString &relative) const
    {
        QFile file(at(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_home;
    QByteArray m_saved;
};

} // namespace

TEST_F(DataFolderTest, NeitherFolderCreatesAnEmptyOne)
{
    EXPECT_EQ(KelvrinMigration::applicationSupportDirectory(), at(QStringLiteral("Kelvrin")));
    EXPECT_TRUE(QDir(at(QStringLiteral("Kelvrin"))).exists());
    EXPECT_TRUE(QDir(at(QStringLiteral("Kelvrin"))).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("Bramblewick"))));
}

TEST_F(DataFolderTest, LegacyFolderAloneBecomesTheDataFolder)
{
    writeFile(QStringLiteral("Bramblewick/bramblewick.db"), "database");
    writeFile(QStringLiteral("Bramblewick/nested/user_knowledge.json"), "[]");
    EXPECT_EQ(KelvrinMigration::applicationSupportDirectory(), at(QStringLiteral("Kelvrin")));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("Bramblewick"))));
    EXPECT_EQ(readFile(QStringLiteral("Kelvrin/bramblewick.db")), "database");
    EXPECT_EQ(readFile(QStringLiteral("Kelvrin/nested/user_knowledge.json")), "[]");
}

TEST_F(DataFolderTest, BothFoldersLeaveTheLegacyOneAlone)
{
    writeFile(QStringLiteral("Kelvrin/bramblewick.db"), "current");
    writeFile(QStringLiteral("Bramblewick/bramblewick.db"), "legacy");
    KelvrinMigration::applicationSupportDirectory();
    EXPECT_EQ(readFile(QStringLiteral("Kelvrin/bramblewick.db")), "current");
    EXPECT_EQ(readFile(QStringLiteral("Bramblewick/bramblewick.db")), "legacy");
}

TEST_F(DataFolderTest, MissingDataHomeIsCreated)
{
    qputenv("XDG_DATA_HOME", at(QStringLiteral("deeper/share")).toUtf8());
    EXPECT_EQ(KelvrinMigration::applicationSupportDirectory(), at(QStringLiteral("deeper/share/Kelvrin")));
    EXPECT_TRUE(QDir(at(QStringLiteral("deeper/share/Kelvrin"))).exists());
}

TEST_F(DataFolderTest, FileInTheWayIsReturnedAnyway)
{
    // A plain file named "Kelvrin" cannot be replaced; the caller meets the
    // failure when it opens its files there.
    writeFile(QStringLiteral("Kelvrin"), "not a folder");
    writeFile(QStringLiteral("Bramblewick/bramblewick.db"), "legacy");
    EXPECT_EQ(KelvrinMigration::applicationSupportDirectory(), at(QStringLiteral("Kelvrin")));
    EXPECT_EQ(readFile(QStringLiteral("Bramblewick/bramblewick.db")), "legacy");
}

TEST(KelvrinLoggerTest, CategoriesLiveUnderTheSubsystem)
{
    const std::pair<const QLoggingCategory &, const char *> categories[] = {
        {KelvrinLogger::audio(), "com.kelvrin.app.audio"},
        {KelvrinLogger::transcription(), "com.kelvrin.app.transcription"},
        {KelvrinLogger::advisory(), "com.kelvrin.app.advisory"},
        {KelvrinLogger::knowledge(), "com.kelvrin.app.knowledge"},
        {KelvrinLogger::app(), "com.kelvrin.app.app"},
        {KelvrinLogger::diagnostics(), "com.kelvrin.app.diagnostics"},
        {KelvrinLogger::database(), "com.kelvrin.app.Database"},
        {KelvrinLogger::systemAudioTap(), "com.kelvrin.app.SystemAudioTap"},
    };
    for (const auto &[category, name] : categories)
        EXPECT_STREQ(category.categoryName(), name);
    EXPECT_EQ(&KelvrinLogger::app(), &KelvrinLogger::app());
}
