#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

namespace {

QByteArray packText(const QString &name)
{
    return "# " + name.toUtf8() + "\nShort pack text.\n";
}

struct SelfTestOutcome
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QStringList lines;
};

// Runs "kelvrin --test" with nothing of the user's session: no display, no
// session bus, no network settings; only a temporary home.
SelfTestOutcome runSelfTest(const QString &home, const QStringList &knowledgeFiles = {})
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.kelvrin.app.*=true"));
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{type} %{category}: %{message}"));
    QDir(home).mkpath(QStringLiteral("runtime"));
    QDir(home).mkpath(QStringLiteral("work"));
    // Packs installed under the data home come before those beside the binary.
    if (!knowledgeFiles.isEmpty())
        QDir(home).mkpath(QStringLiteral("data/kelvrin/Knowledge"));
    for (const QString &name : knowledgeFiles) {
        QFile file(home + QStringLiteral("/data/kelvrin/Knowledge/") + name);
        file.open(QIODevice::WriteOnly);
        file.write(packText(name));
    }

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home + QStringLiteral("/work"));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(KELVRIN_APP_PATH), {QStringLiteral("--test")});
    SelfTestOutcome run;
    if (!process.waitForStarted(10'000) || !process.waitForFinished(60'000))
        return run;
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.lines = QString::fromUtf8(process.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

QStringList diagnosticsLines(const QStringList &lines)
{
    QStringList result;
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("com.kelvrin.app.diagnostics: ")))
            result.append(line);
    }
    return result;
}

TEST(SelfTestRun, LogsEveryStepInOrderAndExitsZero)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const SelfTestOutcome run = runSelfTest(home.path());
    ASSERT_EQ(run.exitStatus, QProcess::NormalExit) << run.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.lines.join(QLatin1Char('\n')).toStdString();
    const QStringList expected = {
        QStringLiteral("info com.kelvrin.app.diagnostics: Starting internal diagnostics..."),
        QStringLiteral("debug com.kelvrin.app.diagnostics: Testing preset depth labels..."),
        QStringLiteral("debug com.kelvrin.app.diagnostics: DepthLevel verified"),
        QStringLiteral("debug com.kelvrin.app.diagnostics: Testing AdvisoryMode mapping..."),
        QStringLiteral("debug com.kelvrin.app.diagnostics: AdvisoryContext verified"),
        QStringLiteral("debug com.kelvrin.app.diagnostics: Running concurrency stress test (1000 concurrent transitions)..."),
        QStringLiteral("debug com.kelvrin.app.diagnostics: Concurrency stress passed"),
        QStringLiteral("debug com.kelvrin.app.diagnostics: Verifying knowledge corpus..."),
        QStringLiteral("debug com.kelvrin.app.diagnostics: Knowledge verified (N bytes)"),
        QStringLiteral("info com.kelvrin.app.diagnostics: All diagnostics passed (100% logic integrity)"),
        QStringLiteral("info com.kelvrin.app.diagnostics: Knowledge verified (N bytes)"),
    };
    // The byte counts depend on the packs this build ships.
    QStringList lines = diagnosticsLines(run.lines);
    static const QRegularExpression count(QStringLiteral("\\(\\d+ bytes\\)$"));
    for (QString &line : lines)
        line.replace(count, QStringLiteral("(N bytes)"));
    EXPECT_EQ(lines, expected) << run.lines.join(QLatin1Char('\n')).toStdString();
}

TEST(SelfTestRun, CountsTheKnowledgePacksAndKeepsTheUsersSettings)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString settingsPath = home.path() + QStringLiteral("/config/com.kelvrin.app.ini");
    {
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("currentDepthLevel"), 1);
        settings.setValue(QStringLiteral("depthMigrationDone"), true);
    }
    const SelfTestOutcome run = runSelfTest(home.path(), {QStringLiteral("a-pack.md"), QStringLiteral("b-pack.md")});
    ASSERT_EQ(run.exitCode, 0) << run.lines.join(QLatin1Char('\n')).toStdString();
    const QStringList lines = diagnosticsLines(run.lines);
    ASSERT_FALSE(lines.isEmpty());
    // Both texts joined by "\n\n---\n\n".
    const qsizetype packBytes = packText(QStringLiteral("a-pack.md")).size() + packText(QStringLiteral("b-pack.md")).size() + 7;
    EXPECT_TRUE(lines.contains(QStringLiteral("debug com.kelvrin.app.diagnostics: Knowledge verified (%1 bytes)")
                                   .arg(packBytes)))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QSettings(settingsPath, QSettings::IniFormat).value(QStringLiteral("currentDepthLevel")).toInt(), 1);
}

} // namespace
