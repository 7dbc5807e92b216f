// The test harness itself: a death test's child runs the test program's main
// again and never returns from it, so whatever it makes there stays behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdlib>

TEST(DeathTestChildDeathTest, LeavesNothingInTheTemporaryFolder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Under the test process's own folder, so the child, which runs this body
    // again up to the death test, makes nothing new for it.
    const QString scratch = qEnvironmentVariable("KELVRIN_TEST_TMP") + QStringLiteral("/death-test-scratch");
    ASSERT_TRUE(QDir().mkpath(scratch));
    const bool hadFolder = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(scratch));
    EXPECT_EXIT(std::_Exit(0), ::testing::ExitedWithCode(0), "");
    if (hadFolder)
        qputenv("TMPDIR", before);
    else
        qunsetenv("TMPDIR");
    EXPECT_TRUE(QDir(scratch).isEmpty())
        << QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(QLatin1Char(' ')).toStdString();
}
